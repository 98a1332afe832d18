#include "platform/quit_signals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_received = 0;

extern "C" void OnQuitSignal(int) { g_received = 1; }

}  // namespace

void QuitSignals_Install()
{
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    // The handler gives way to the default after one signal; interrupted calls carry on.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool QuitSignals_Received() { return g_received != 0; }
