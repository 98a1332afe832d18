#include "value/gc_generation.h"

#include <functional>
#include <utility>
#include "platform/memory_manager.h"
#include "value/gc_remembered.h"
#include "value/grow_array.h"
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
      m_collectionTime(0),
      m_rootMapBit(0)
{
    const std::less_equal<const CGCGeneration*> le;
    if (le(g_GCGens, this) && le(this, &g_GCGens[kNumGCGenerations - 1])) m_rootMapBit = 1u << (this - g_GCGens);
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

void CGCGeneration::SwapRootMaps(CGCGeneration& other)
{
    std::swap(m_pRootMap, other.m_pRootMap);
    std::swap(m_rootMapBit, other.m_rootMapBit);
}

void RemoveFromAllRootMaps(VXObjectBase* obj)
{
    GCRemembered_Forget(obj);
    for (int g = 0; obj->m_rootGens != 0 && g < kNumGCGenerations; ++g) g_GCGens[g].RemoveRoot(obj);
}

void CGCGeneration::Reset()
{
    m_numDynamicRoots = 0;
    if (const uint32_t bit = MemberBit()) {
        for (int i = 0; i < m_pRootMap->m_curSize; ++i) {
            const auto& e = m_pRootMap->m_elements[i];
            if (e.hash != 0 && e.v != nullptr) e.v->m_rootGens &= ~bit;
        }
    }
    // Clear runs the delete callback over every used entry; Init then makes the storage again at
    // the same capacity with the 60 % grow threshold.
    m_pRootMap->Clear();
    m_pRootMap->Init();
    // The remembered stores are the generations' records too.
    if (MemberBit() != 0) GCRemembered_Reset();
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
    const uint32_t bit = MemberBit();
    // The barrier enters the same parents over and over: a member needs no hash-map work (unless a
    // delete callback must see the replaced entry).
    if ((obj->m_rootGens & bit) != 0 && m_pRootMap->m_deleter == nullptr) return;
    m_pRootMap->Insert(obj, obj);
    obj->m_rootGens |= bit;
}

void CGCGeneration::RemoveRoot(VXObjectBase* obj)
{
    if (obj == nullptr) return;
    const uint32_t bit = MemberBit();
    if (bit != 0 && (obj->m_rootGens & bit) == 0) return;
    // Pointer hashes are not exact modulo 2^31: the removal compares the key.
    m_pRootMap->DeleteCheckKey(obj);
    obj->m_rootGens &= ~bit;
}

bool CGCGeneration::HasRoot(VXObjectBase* obj) const
{
    return obj != nullptr && m_pRootMap->FindPositionCheckKey(obj) >= 0;
}

void CGCGeneration::AddDynamicRoot(VXObjectBase* obj, bool force)
{
    if (obj == nullptr) return;
    if (!force && obj->m_GCgen != m_index) return;
    AppendGrowing(m_pDynamicRoots, m_numDynamicRoots, m_maxDynamicRoots, obj);
}
