/*
 * Keeps the table of object definitions. Object_LoadChunk checks every record of a data file's
 * object chunk against the image, then builds one CObjectQS per non-empty slot, links parents and
 * inheritance through PatchParents, and appends an internal dummy object. Each definition owns its
 * name, physics points, event map and two instance lists. AddInstance and RemoveInstance keep its
 * own list, and the all-instances lists of it and its ancestors, in step. Event map changes
 * advance g_EventMapsVersion, and FINALIZE_Object_Main destroys the table after clearing listed
 * instances' back pointers.
 */
#include "instance/object.h"

#include <cstdio>
#include <cstring>
#include "instance/event.h"
#include "instance/instance.h"
#include "instance/instance_lists.h"
#include "instance/object_lists.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "datafile/data_file.h"
#include "datafile/header.h"
#include "datafile/wad_span.h"
#include "platform/error_raise.h"

CIDHash<CObjectQS>* g_ObjectHash = nullptr;
int g_ObjectNumber = 0;
uint32_t g_EventMapsVersion = 0;
int g_DummyObjectIndex = 0;
bool g_AnyManagedObject = false;

namespace {

// Adds a node at the tail in constant time; the braces fill next, prev and instance in the
// struct's order. The same instance may be listed twice, and each Remove then takes out one node.
void Append(SLinkedList& list, CInstance* instance)
{
    auto* node = new SLinkedListNode{nullptr, list.m_pLast, instance};
    if (list.m_pLast != nullptr) list.m_pLast->m_pNext = node;
    else list.m_pFirst = node;
    list.m_pLast = node;
    ++list.m_Count;
}

// Searches from the head, unlinks and frees only the first node holding the instance, and does
// nothing when it is absent.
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

// Frees the nodes but not the instances they point to, then resets head, tail and count to an
// empty list.
void ClearList(SLinkedList& list)
{
    for (SLinkedListNode* node = list.m_pFirst; node != nullptr;) {
        SLinkedListNode* next = node->m_pNext;
        delete node;
        node = next;
    }
    list = SLinkedList{};
}

int32_t S32(const uint8_t* p)
{
    return WadS32(p);
}

uint32_t U32(const uint8_t* p)
{
    return WadU32(p);
}

// Copies the bytes rather than casting, so the value may sit at any alignment; it is read in host
// byte order.
float F32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Byte counts of an object record's fixed part and of its physics block.
constexpr uint32_t kRecordHead = 36;
// Versions below 6 have no physics block. Versions 6 to 8 hold nine words at offsets 36 to 71,
// ending with the point count at 68. Version 9 and later add friction, awake and kinematic at 72,
// 76 and 80, so a version 9 record's point list starts at 36 + 48 = 84.
uint32_t PhysicsBlockSize(int wadVersion)
{
    if (wadVersion < 6) return 0;
    return wadVersion >= 9 ? 48 : 36;
}

// Checks one object record against the image: its name, point block, event table, event lists,
// event records and first actions. Returns false with a report naming the slot.
bool CheckRecord(const uint8_t* base, size_t baseSize, uint32_t offset, uint32_t slot, int wadVersion)
{
    // True when n bytes from at lie in the image; it works in 64 bits and by subtraction, so a
    // huge offset or count cannot wrap past baseSize.
    auto fits = [&](uint64_t at, uint64_t n) { return at <= baseSize && n <= baseSize - at; };
    const uint64_t physics = PhysicsBlockSize(wadVersion);
    if (!fits(offset, kRecordHead + physics)) {
        VXError("Error on load\nobject %u lies outside the data file\n", slot);
        return false;
    }
    const uint8_t* record = base + offset;
    const uint32_t nameOffset = U32(record);
    // The name needs a terminating zero before the end of the image, so the strlen in SetName
    // stays inside it.
    if (nameOffset != 0 && (nameOffset >= baseSize || std::memchr(base + nameOffset, 0, baseSize - nameOffset) == nullptr)) {
        VXError("Error on load\nname of object %u lies outside the data file\n", slot);
        return false;
    }
    // at now walks the variable parts in the order LoadFromChunk reads them.
    uint64_t at = offset + kRecordHead + physics;
    if (physics != 0) {
        // Each point is two floats, eight bytes. A negative count is rejected here because
        // LoadFromChunk would otherwise move its cursor backwards.
        const int32_t points = S32(record + 68);
        if (points < 0 || !fits(at, uint64_t(points) * 8)) {
            VXError("Error on load\nshape points of object %u lie outside the data file\n", slot);
            return false;
        }
        at += uint64_t(points) * 8;
    }
    // The table is a count followed by that many 32-bit offsets to event lists, one per event type
    // by position.
    if (!fits(at, 4) || !fits(at + 4, uint64_t(U32(base + at)) * 4)) {
        VXError("Error on load\nevent table of object %u lies outside the data file\n", slot);
        return false;
    }
    const uint32_t types = U32(base + at);
    for (uint32_t t = 0; t < types; ++t) {
        const uint32_t list = U32(base + at + 4 + 4 * uint64_t(t));
        if (!fits(list, 4) || !fits(uint64_t(list) + 4, uint64_t(U32(base + list)) * 4)) {
            VXError("Error on load\nevent list %u of object %u lies outside the data file\n", t, slot);
            return false;
        }
        const uint32_t count = U32(base + list);
        for (uint32_t e = 0; e < count; ++e) {
            const uint32_t event = U32(base + list + 4 + 4 * uint64_t(e));
            // Each event record needs its subtype word, a count at +4 of at least 1, that many
            // words from +8, and 4 bytes at 32 past the offset held in the first of them. Example:
            // an event at 1000 with count 2 needs bytes 1000..1011 and 1008..1015 in the image.
            if (!fits(event, 12) || S32(base + event + 4) < 1 || !fits(event + 8ull, uint64_t(U32(base + event + 4)) * 4) ||
                !fits(uint64_t(U32(base + event + 8)) + 32, 4)) {
                VXError("Error on load\nevent %u of type %u of object %u lies outside the data file\n", e, t, slot);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Clear runs before the maps exist, so it skips the event map and only sets defaults; it still
// advances g_EventMapsVersion.
CObjectQS::CObjectQS(int index) : m_Index(index)
{
    Clear();
    m_pEventsMap = new CObjectEvents();
    m_pChildren = new CObjectChildren();
    m_Index = index;
    m_pParent = nullptr;
}

CObjectQS::~CObjectQS()
{
    // At shutdown the collector frees instances after the object table: they must not reach back
    // into a freed object (listed instances, and those whose change is not relinked yet).
    auto forget = [this](CInstance* instance) {
        if (instance->m_pObject == this) instance->m_pObject = nullptr;
        if (instance->m_pOldObject == this) instance->m_pOldObject = nullptr;
    };
    // The walk stops at the first node without an instance, as the struct's rule requires.
    for (const SLinkedListNode* n = m_InstancesRecursive.m_pFirst; n != nullptr && n->m_pObj != nullptr; n = n->m_pNext)
        forget(n->m_pObj);
    // Instances whose object change is pending are not in this list yet, so the change array is
    // swept as well.
    for (int k = 0; k < g_InstanceChangeArray.m_Count; ++k) forget(g_InstanceChangeArray.m_pArray[k]);
    Clear();
    // The map goes with the object, so the version advances and any handler looked up from it is
    // dropped.
    delete m_pEventsMap;
    ++g_EventMapsVersion;
    delete m_pChildren;
}

// Resetting m_Flags also drops the collision and expansion bits, so expansion in PatchParents
// would run again for this object.
void CObjectQS::Clear()
{
    m_Flags = OBJECT_DEF_VISIBLE | OBJECT_DEF_TREE_ELIGIBLE;
    m_SpriteIndex = -1;
    m_Depth = 0;
    m_ParentIndex = -1;
    m_MaskIndex = -1;
    m_pParent = nullptr;
    MemoryManager::Free(m_pName);
    m_pName = nullptr;
    MemoryManager::Free(m_pPhysicsShapePoints);
    m_pPhysicsShapePoints = nullptr;
    m_PhysicsShapePointCount = 0;
    m_UsesPhysics = false;
    ClearInstanceInfo();
    if (m_pEventsMap != nullptr) m_pEventsMap->Clear();
    m_eventFilter = 0;
    ++g_EventMapsVersion;
}

void CObjectQS::SetName(const char* text)
{
    MemoryManager::Free(m_pName);
    m_pName = nullptr;
    // Empty text leaves no name at all, which Object_Name reports as "".
    if (text == nullptr || text[0] == '\0') return;
    const size_t n = std::strlen(text) + 1;
    m_pName = static_cast<char*>(VX_MM_ALLOC(n, false));
    std::memcpy(m_pName, text, n);
}

// No copy is made: text must come from the memory manager, because a later SetName, Clear or the
// destructor frees it; null just drops the name.
void CObjectQS::SetNameRef(char* text)
{
    MemoryManager::Free(m_pName);
    m_pName = text;
}

// The record holds the name offset at 0 (read by the caller), then sprite, visible, managed,
// solid, depth, persistent, parent index and mask at 4 to 32, and the physics block from 36.
// Nothing is bounds-checked here; it relies on CheckRecord, and every path returns true.
bool CObjectQS::LoadFromChunk(const uint8_t* record, const uint8_t* base, int wadVersion)
{
    Clear();
    m_SpriteIndex = S32(record + 4);
    m_Depth = S32(record + 20);
    m_ParentIndex = S32(record + 28);
    m_MaskIndex = S32(record + 32);
    const uint32_t own = OBJECT_DEF_SOLID | OBJECT_DEF_VISIBLE | OBJECT_DEF_PERSISTENT | OBJECT_DEF_MANAGED;
    // Only the four flags the record owns are reset; tree-eligible stays as Clear set it.
    m_Flags &= ~own;
    if (S32(record + 16) != 0) m_Flags |= OBJECT_DEF_SOLID;
    if (S32(record + 8) != 0) m_Flags |= OBJECT_DEF_VISIBLE;
    if (S32(record + 24) != 0) m_Flags |= OBJECT_DEF_PERSISTENT;
    if (S32(record + 12) != 0) {
        m_Flags |= OBJECT_DEF_MANAGED;
        // Sticky: nothing here clears it; only FINALIZE_Object_Main does.
        g_AnyManagedObject = true;
    }

    const uint8_t* p = record + kRecordHead;
    if (wadVersion >= 6) {
        m_UsesPhysics = S32(record + 36) != 0;
        m_IsSensor = S32(record + 40) != 0;
        m_PhysicsShape = S32(record + 44);
        m_PhysicsDensity = F32(record + 48);
        m_PhysicsRestitution = F32(record + 52);
        m_PhysicsGroup = S32(record + 56);
        m_PhysicsLinearDamping = F32(record + 60);
        m_PhysicsAngularDamping = F32(record + 64);
        m_PhysicsShapePointCount = S32(record + 68);
        if (wadVersion >= 9) {
            m_PhysicsFriction = F32(record + 72);
            m_Awake = S32(record + 76) != 0;
            m_Kinematic = S32(record + 80) != 0;
        } else {
            // Records of versions 6 to 8 carry no such fields and get friction 0.2, awake and not
            // kinematic.
            m_PhysicsFriction = 0.2f;
            m_Awake = true;
            m_Kinematic = false;
        }
        // Skips the whole physics block, so p lands on the point list whether the block is 36 or
        // 48 bytes.
        p = record + kRecordHead + PhysicsBlockSize(wadVersion);
        if (m_PhysicsShapePointCount > 0) {
            const size_t bytes = sizeof(float) * 2 * static_cast<size_t>(m_PhysicsShapePointCount);
            m_pPhysicsShapePoints = static_cast<float*>(VX_MM_ALLOC(bytes, false));
            std::memcpy(m_pPhysicsShapePoints, p, bytes);
        }
        p += sizeof(float) * 2 * static_cast<size_t>(m_PhysicsShapePointCount);
    }

    // The type comes from the table position t, and the subtype from the first word of each event
    // record.
    const uint32_t types = U32(p);
    for (uint32_t t = 0; t < types; ++t) {
        const uint8_t* list = base + U32(p + 4 + 4 * size_t(t));
        const uint32_t count = U32(list);
        for (uint32_t e = 0; e < count; ++e) {
            const uint8_t* eventRecord = base + U32(list + 4 + 4 * size_t(e));
            CEvent* event = Event_New(m_Index);
            event->LoadFromChunk(eventRecord, base);
            const unsigned long long key = EventKey(static_cast<int>(t), S32(eventRecord));
            // A second record for one key keeps the first.
            AddEvent(key, event);
        }
    }
    return true;
}

// CopyParentEvents copies inherited handlers into the same map, so the lookup is kept only when
// the handler's owner id is this object.
CEvent* CObjectQS::GetEventDirect(int type, int subtype) const
{
    CEvent* event = GetEventRecursive(type, subtype);
    return event != nullptr && event->m_OwnerObjectID == m_Index ? event : nullptr;
}

CEvent* CObjectQS::ProbeEvent(unsigned long long key) const
{
    const int p = m_pEventsMap->FindPositionCheckKey(key);
    return p >= 0 ? m_pEventsMap->m_elements[p].v : nullptr;
}

// The first handler for a key wins; the filter bit and the version change only when something is
// inserted.
bool CObjectQS::AddEvent(unsigned long long key, CEvent* event)
{
    if (m_pEventsMap->FindPositionCheckKey(key) >= 0) return false;
    m_pEventsMap->Insert(key, event);
    m_eventFilter |= EventFilterBit(key);
    ++g_EventMapsVersion;
    return true;
}

// Follows m_pParent, which PatchParents sets, so before that only this object's own lists gain a
// node.
void CObjectQS::AddInstance(CInstance* instance)
{
    Append(m_Instances, instance);
    // A parent chain that loops back on itself is walked once round.
    int steps = 0;
    for (CObjectQS* o = this; o != nullptr && steps <= g_ObjectNumber; o = o->m_pParent, ++steps)
        Append(o->m_InstancesRecursive, instance);
}

// Walks the chain as it is now: an ancestor that has dropped off it since AddInstance keeps its
// node.
void CObjectQS::RemoveInstance(CInstance* instance)
{
    Remove(m_Instances, instance);
    int steps = 0;
    for (CObjectQS* o = this; o != nullptr && steps <= g_ObjectNumber; o = o->m_pParent, ++steps)
        Remove(o->m_InstancesRecursive, instance);
}

// Goes through m_ParentIndex and the table rather than m_pParent, so it answers before
// PatchParents. Example: if A's parent is B and B's is C, A.IsDecendentOf(C) checks B, then C, and
// returns true. A parent index with no object ends the walk with false.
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
    ClearList(m_Instances);
    ClearList(m_InstancesRecursive);
}

CObjectQS* Object_Data(int index)
{
    return g_ObjectHash != nullptr ? g_ObjectHash->Find(index) : nullptr;
}

// Any existing table is destroyed first, its objects and the dummy included, so the count restarts
// at 0.
void Object_Init()
{
    FINALIZE_Object_Main();
    g_ObjectHash = new CIDHash<CObjectQS>();
    g_ObjectNumber = 0;
}

bool Object_LoadChunk(const uint8_t* chunk, uint32_t size, const uint8_t* base, size_t baseSize, int wadVersion)
{
    // The chunk holds a count and then count 32-bit offsets; size - 4 cannot wrap once size is at
    // least 4. Example: 12 bytes hold at most 2 slots.
    if (size < 4 || uint64_t(U32(chunk)) * 4 > size - 4) {
        VXError("Error on load\nobject chunk of %u bytes does not hold its slot list\n", size);
        return false;
    }
    const uint32_t count = U32(chunk);
    // Checked first, so a damaged chunk adds nothing.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = U32(chunk + 4 + 4 * size_t(i));
        // A zero offset marks an empty slot. It keeps its index, so objects are numbered by slot
        // position.
        if (offset != 0 && !CheckRecord(base, baseSize, offset, i, wadVersion)) return false;
    }
    // An existing table is kept, and the new objects are inserted into it.
    if (g_ObjectHash == nullptr) Object_Init();
    // Empty slots are counted too, so the dummy added next takes index count.
    g_ObjectNumber = static_cast<int>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = U32(chunk + 4 + 4 * size_t(i));
        if (offset == 0) continue;
        auto* object = new CObjectQS(static_cast<int>(i));
        object->LoadFromChunk(base + offset, base, wadVersion);
        const uint32_t name = U32(base + offset);
        object->SetName(name != 0 ? reinterpret_cast<const char*>(base + name) : nullptr);
        g_ObjectHash->Insert(static_cast<int>(i), object);
    }
    // Parents are linked and handlers inherited only once every slot exists. The dummy comes
    // after, so it takes part in neither.
    PatchParents();
    CreateDummyObject();
    return true;
}

bool Object_Load(uint8_t* chunk, uint32_t size, uint8_t* base)
{
    const WadSpan wad = Wad();
    // Unless base is the loaded data file image, baseSize is 0 and any non-empty slot fails its
    // check.
    return Object_LoadChunk(chunk, size, base, wad.base == base ? wad.length : 0, g_wadVersion);
}

// Index 57 gives the name "__VXInternalObject__57". The new object has no parent, events or
// instances, and 64 bytes hold the name for any int.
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

void CreateDummyObject()
{
    g_DummyObjectIndex = Object_Add();
}

bool Object_Prepare()
{
    // The start-up log is not built yet; its lines go to the debug console.
    if (dbg_csol != nullptr) dbg_csol->Output("Preparing %d objects:\n", g_ObjectNumber);
    return true;
}

bool Object_Exists(int index)
{
    return Object_Data(index) != nullptr;
}

const char* Object_Name(int index)
{
    const CObjectQS* object = Object_Data(index);
    if (object == nullptr) return "<undefined>";
    // Error reports format the name: a nameless object reads as an empty name.
    return object->m_pName != nullptr ? object->m_pName : "";
}

// ForEach has no early exit, so every object is visited; found < 0 keeps the first match.
int Object_Find(const char* name)
{
    if (g_ObjectHash == nullptr || name == nullptr) return -1;
    int found = -1;
    g_ObjectHash->ForEach([&](int index, CObjectQS* object) {
        if (found < 0 && object != nullptr && object->m_pName != nullptr && std::strcmp(object->m_pName, name) == 0)
            found = index;
    });
    return found;
}

// Returns true whether or not the object existed. g_ObjectNumber is left as it is, so Object_Add
// does not hand the index out again.
bool Object_Delete(int index)
{
    if (g_ObjectHash == nullptr) return true;
    CObjectQS* object = g_ObjectHash->Find(index);
    if (object == nullptr) return true;
    if (object->m_pParent != nullptr) object->m_pParent->m_pChildren->DeleteCheckKey(index);
    g_ObjectHash->Delete(index);
    delete object;
    return true;
}

void Object_ClearAllInstanceInfo()
{
    if (g_ObjectHash == nullptr) return;
    g_ObjectHash->ForEach([](int, CObjectQS* object) {
        if (object != nullptr) object->ClearInstanceInfo();
    });
}

void FINALIZE_Object_Main()
{
    if (g_ObjectHash == nullptr) return;
    // Taking the dummy out of the table first keeps the ForEach below from deleting it a second
    // time.
    if (CObjectQS* dummy = g_ObjectHash->Find(g_DummyObjectIndex)) {
        g_ObjectHash->Delete(g_DummyObjectIndex);
        delete dummy;
    }
    g_DummyObjectIndex = 0;
    // Each destructor clears the object's pointers from its listed instances and advances the
    // version.
    g_ObjectHash->ForEach([](int, CObjectQS* object) { delete object; });
    delete g_ObjectHash;
    g_ObjectHash = nullptr;
    g_ObjectNumber = 0;
    g_AnyManagedObject = false;
}

void FINALIZE_Object_Class()
{
}
