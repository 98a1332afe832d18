#include "value/gc.h"

#include <cstdlib>
#include "platform/memory_manager.h"
#include "value/object_base.h"

namespace {
VXObjectBase** g_ContextStack = nullptr;
int g_ContextStackTop = 0;
int g_ContextStackMax = 0;
}

void PushContextStack(VXObjectBase* obj)
{
    if (g_ContextStackTop >= g_ContextStackMax) {
        int newMax = g_ContextStackMax == 0 ? 1 : g_ContextStackMax * 2;
        g_ContextStack = static_cast<VXObjectBase**>(
            MemoryManager::ReAlloc(g_ContextStack, sizeof(VXObjectBase*) * newMax, __FILE__, __LINE__, true));
        g_ContextStackMax = newMax;
    }
    g_ContextStack[g_ContextStackTop++] = obj;
}

int PopContextStack(int n)
{
    g_ContextStackTop -= n;
    if (g_ContextStackTop < 0) g_ContextStackTop = 0;
    return g_ContextStackTop;
}

VXObjectBase* GetContextStackTop()
{
    return g_ContextStackTop > 0 ? g_ContextStack[g_ContextStackTop - 1] : nullptr;
}

void DeterminePotentialRoot(VXObjectBase* parent, VXObjectBase* child)
{
    if (parent == nullptr || child == nullptr) return;
    // Generations and root maps arrive with the collector; until then every object lives
    // in generation 0 and a store never crosses generations, so there is nothing to record.
    if (parent->m_GCgen <= child->m_GCgen) return;
}
