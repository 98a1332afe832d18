// Frees the code table of room and instance creation code that loading a room chunk fills.
#pragma once

#include "platform/memory_manager.h"
#include "script/code.h"

namespace testsupport {

inline void FreeCodeEntries()
{
    for (int i = 0; i < g_nCodeCurrEntry; ++i) delete g_ppCodeEntries[i];
    MemoryManager::Free(g_ppCodeEntries);
    g_ppCodeEntries = nullptr;
    g_nCodeEntries = 0;
    g_nCodeCurrEntry = 0;
}

}  // namespace testsupport
