// Every benchmark runs in the process state the runner starts with: the memory manager's pools on.
#include "platform/memory_manager.h"

namespace {
const bool kMemoryManagerReady = [] {
    MemoryManager::Init();
    return true;
}();
}  // namespace
