#include "instance/object.h"

#include <cstdio>
#include <cstring>
#include "platform/memory_manager.h"

CIDHash<CObjectQS>* g_ObjectHash = nullptr;
int g_ObjectNumber = 0;

namespace {

void Append(SLinkedList& list, CInstance* instance)
{
    auto* node = new SLinkedListNode{nullptr, list.m_pLast, instance};
    if (list.m_pLast != nullptr) list.m_pLast->m_pNext = node;
    else list.m_pFirst = node;
    list.m_pLast = node;
    ++list.m_Count;
}

void Remove(SLinkedList& list, CInstance* instance)
{
    for (SLinkedListNode* node = list.m_pFirst; node != nullptr; node = node->m_pNext) {
        if (node->m_pObj != instance) continue;
        if (node->m_pPrev != nullptr) node->m_pPrev->m_pNext = node->m_pNext;
        else list.m_pFirst = node->m_pNext;
        if (node->m_pNext != nullptr) node->m_pNext->m_pPrev = node->m_pPrev;
        else list.m_pLast = node->m_pPrev;
        delete node;
        --list.m_Count;
        return;
    }
}

void Clear(SLinkedList& list)
{
    for (SLinkedListNode* node = list.m_pFirst; node != nullptr;) {
        SLinkedListNode* next = node->m_pNext;
        delete node;
        node = next;
    }
    list = SLinkedList{};
}

}  // namespace

CObjectQS::CObjectQS(int index) : m_Index(index)
{
}

CObjectQS::~CObjectQS()
{
    ClearInstanceInfo();
    MemoryManager::Free(m_pName);
}

void CObjectQS::SetName(const char* text)
{
    MemoryManager::Free(m_pName);
    m_pName = nullptr;
    if (text == nullptr || text[0] == '\0') return;
    const size_t n = std::strlen(text) + 1;
    m_pName = static_cast<char*>(VX_MM_ALLOC(n, false));
    std::memcpy(m_pName, text, n);
}

void CObjectQS::AddInstance(CInstance* instance)
{
    Append(m_Instances, instance);
    // A parent chain that loops back on itself is walked once round.
    int steps = 0;
    for (CObjectQS* o = this; o != nullptr && steps <= g_ObjectNumber; o = o->m_pParent, ++steps)
        Append(o->m_InstancesRecursive, instance);
}

void CObjectQS::RemoveInstance(CInstance* instance)
{
    Remove(m_Instances, instance);
    int steps = 0;
    for (CObjectQS* o = this; o != nullptr && steps <= g_ObjectNumber; o = o->m_pParent, ++steps)
        Remove(o->m_InstancesRecursive, instance);
}

bool CObjectQS::IsDecendentOf(int index) const
{
    int p = m_ParentIndex;
    // Parent indices come from the data file: a loop among them ends the walk instead of hanging.
    for (int steps = 0; p >= 0 && steps <= g_ObjectNumber; ++steps) {
        if (p == index) return true;
        const CObjectQS* parent = Object_Data(p);
        if (parent == nullptr) return false;
        p = parent->m_ParentIndex;
    }
    return false;
}

void CObjectQS::ClearInstanceInfo()
{
    Clear(m_Instances);
    Clear(m_InstancesRecursive);
}

CObjectQS* Object_Data(int index)
{
    return g_ObjectHash != nullptr ? g_ObjectHash->Find(index) : nullptr;
}

void Object_Init()
{
    FINALIZE_Object_Main();
    g_ObjectHash = new CIDHash<CObjectQS>();
    g_ObjectNumber = 0;
}

int Object_Add()
{
    if (g_ObjectHash == nullptr) Object_Init();
    const int index = g_ObjectNumber;
    auto* object = new CObjectQS(index);
    char name[64];
    std::snprintf(name, sizeof name, "__VXInternalObject__%d", index);
    object->SetName(name);
    g_ObjectHash->Insert(index, object);
    ++g_ObjectNumber;
    return index;
}

bool Object_Delete(int index)
{
    if (g_ObjectHash == nullptr) return true;
    CObjectQS* object = g_ObjectHash->Find(index);
    g_ObjectHash->Delete(index);
    delete object;
    return true;
}

void FINALIZE_Object_Main()
{
    if (g_ObjectHash == nullptr) return;
    g_ObjectHash->ForEach([](int, CObjectQS* object) { delete object; });
    delete g_ObjectHash;
    g_ObjectHash = nullptr;
    g_ObjectNumber = 0;
}
