#include "value/gc_generation.h"

#include "platform/memory_manager.h"
#include "value/object_base.h"

CGCGeneration g_GCGens[kNumGCGenerations];

CGCGeneration::CGCGeneration()
    : m_pRootMap(new CGCRootMap()),
      m_pDynamicRoots(nullptr),
      m_numDynamicRoots(0),
      m_maxDynamicRoots(0),
      m_index(0),
      m_rangeLow(kEmptyRangeLow),
      m_rangeHigh(kEmptyRangeHigh),
      m_lastCollection(-1),
      m_refTouched(0),
      m_firstFreed(0),
      m_touched(0),
      m_freed(0),
      m_efficiency(g_GCinitialcollectionefficiency),
      m_collectionTime(0)
{
}

CGCGeneration::~CGCGeneration()
{
    delete m_pRootMap;
    m_pRootMap = nullptr;
    MemoryManager::Free(m_pDynamicRoots);
    m_pDynamicRoots = nullptr;
    m_numDynamicRoots = 0;
    m_maxDynamicRoots = 0;
}

void CGCGeneration::Reset()
{
    m_numDynamicRoots = 0;
    // Clear runs the delete callback over every used entry; Init then makes the storage again at
    // the same capacity with the 60 % grow threshold.
    m_pRootMap->Clear();
    m_pRootMap->Init();
    m_rangeLow = kEmptyRangeLow;
    m_rangeHigh = kEmptyRangeHigh;
    m_lastCollection = -1;
    m_refTouched = 0;
    m_firstFreed = 0;
    m_touched = 0;
    m_freed = 0;
    m_efficiency = g_GCinitialcollectionefficiency;
}

void CGCGeneration::AddRoot(VXObjectBase* obj)
{
    if (obj == nullptr) return;
    obj->m_flags |= OBJECT_FLAG_ROOT;
    m_pRootMap->Insert(obj, obj);
}

void CGCGeneration::RemoveRoot(VXObjectBase* obj)
{
    if (obj == nullptr) return;
    // Pointer hashes are not exact modulo 2^31: the removal compares the key.
    m_pRootMap->DeleteCheckKey(obj);
}

bool CGCGeneration::HasRoot(VXObjectBase* obj) const
{
    return obj != nullptr && m_pRootMap->FindPositionCheckKey(obj) >= 0;
}

void CGCGeneration::AddDynamicRoot(VXObjectBase* obj, bool force)
{
    if (obj == nullptr) return;
    if (!force && obj->m_GCgen != m_index) return;
    if (m_numDynamicRoots >= m_maxDynamicRoots) {
        const int newMax = m_maxDynamicRoots == 0 ? 1 : m_maxDynamicRoots * 2;
        m_pDynamicRoots = static_cast<VXObjectBase**>(MemoryManager::ReAlloc(
            m_pDynamicRoots, sizeof(VXObjectBase*) * static_cast<size_t>(newMax), __FILE__, __LINE__, true));
        m_maxDynamicRoots = newMax;
    }
    m_pDynamicRoots[m_numDynamicRoots++] = obj;
}
