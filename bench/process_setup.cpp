// Every benchmark runs in the process state the runner starts with: the memory manager's pools
// on and the upward hooks installed. The consoles stay quiet so that only results are printed.
#include "builtin/hooks.h"
#include "platform/console.h"
#include "platform/memory_manager.h"

namespace {
const bool kMemoryManagerReady = [] {
    MemoryManager::Init();
    Builtin_InstallHooks();
    rel_csol->m_silent = true;
    dbg_csol->m_silent = true;
    init_csol->m_silent = true;
    return true;
}();
}  // namespace
