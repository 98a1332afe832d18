// Every benchmark runs in the process state the runner starts with: the memory manager's pools
// on and the upward hooks installed.
#include "builtin/hooks.h"
#include "platform/memory_manager.h"
#include "runner/hooks.h"

namespace {
const bool kMemoryManagerReady = [] {
    MemoryManager::Init();
    Runner_InstallHooks();
    Builtin_InstallHooks();
    return true;
}();
}  // namespace
