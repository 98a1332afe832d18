// Every fuzz target runs in the process state the runner starts with: the upward hooks installed.
#include "builtin/hooks.h"
#include "runner/hooks.h"

namespace {
const bool kHooksReady = [] {
    Runner_InstallHooks();
    Builtin_InstallHooks();
    return true;
}();
}  // namespace
