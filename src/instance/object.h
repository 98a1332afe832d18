// Object definitions: the template instances are made from, with its parent, children, event map
// and instance lists, and the object table that owns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include "instance/event.h"
#include "instance/instance_map.h"
#include "platform/console.h"
#include "platform/hash_map.h"

class CEvent;
class CInstance;

// A node of an object's instance list; a walk stops at a node without an instance.
struct SLinkedListNode {
    SLinkedListNode* m_pNext;
    SLinkedListNode* m_pPrev;
    CInstance* m_pObj;
};

struct SLinkedList {
    SLinkedListNode* m_pFirst = nullptr;
    SLinkedListNode* m_pLast = nullptr;
    int32_t m_Count = 0;
};

enum ObjectDefinitionFlags : uint32_t {
    OBJECT_DEF_SOLID = 0x01,
    OBJECT_DEF_VISIBLE = 0x02,
    OBJECT_DEF_PERSISTENT = 0x04,
    OBJECT_DEF_COLLISION_EVENTS = 0x08,
    OBJECT_DEF_TREE_ELIGIBLE = 0x10,
    OBJECT_DEF_COLLISION_INDEXED = 0x20,
    OBJECT_DEF_COLLISIONS_EXPANDED = 0x40,
    OBJECT_DEF_MANAGED = 0x80,
};

using CObjectChildren = CHashMap<int, class CObjectQS*, 2>;
using CObjectEvents = CHashMap<unsigned long long, CEvent*, 3>;

class CObjectQS {
public:
    explicit CObjectQS(int index);
    ~CObjectQS();
    CObjectQS(const CObjectQS&) = delete;
    CObjectQS& operator=(const CObjectQS&) = delete;

    // Back to the defaults: no name, visible and tree-eligible, no sprite, mask or parent, empty
    // instance lists and event map (the handlers are not freed).
    void Clear();
    // Frees the old name; keeps a copy of text unless it is null or empty.
    void SetName(const char* text);
    // Frees the old name and takes ownership of text (from the memory manager).
    void SetNameRef(char* text);
    // Reads one object record of a data file of the given format version. The record, its
    // points and its event table must have been checked (Object_Load does).
    bool LoadFromChunk(const uint8_t* record, const uint8_t* base, int wadVersion);

    // The handler for the key when this object defines it itself, else null.
    CEvent* GetEventDirect(int type, int subtype) const;
    // The handler for the key, own or inherited, else null. The filter test is inline: most
    // per-instance asks find no handler and need no probe.
    CEvent* GetEventRecursive(int type, int subtype) const
    {
        const unsigned long long key = EventKey(type, subtype);
        return (m_eventFilter & EventFilterBit(key)) != 0 ? ProbeEvent(key) : nullptr;
    }
    // Whether the event map holds the key; type must lie in 0..MAX_EVENT_TYPE.
    bool HasEventRecursive(int type, int subtype) const
    {
        VX_ASSERT(type >= 0 && type <= MAX_EVENT_TYPE);
        return GetEventRecursive(type, subtype) != nullptr;
    }
    // Inserts a handler under the key unless the key is present; false when it was.
    bool AddEvent(unsigned long long key, CEvent* event);

    // Whether index is among this object's ancestors (an object is not its own descendant).
    bool IsDecendentOf(int index) const;
    // Appends the instance to this object's own list and to the all-instances list of this object
    // and of every ancestor.
    void AddInstance(CInstance* instance);
    // Removes the instance's first node from the own list and from every all-instances list.
    void RemoveInstance(CInstance* instance);
    // Empties both instance lists (the instances are untouched).
    void ClearInstanceInfo();

    static uint64_t EventFilterBit(unsigned long long key) { return 1ull << (CObjectEvents::CalculateHash(key) & 63u); }

    // The map's handler for the key, else null.
    CEvent* ProbeEvent(unsigned long long key) const;

    // Inheritance (object_lists.cpp).
    void CopyParentEvents();
    void ClearParentEvents();
    void ExpandCollisionEvents();
    void AddEventForChildrenRecursively(CEvent* event, CObjectQS* other, int type);
    void SetInCollisionRecursive();

    char* m_pName = nullptr;
    CObjectQS* m_pParent = nullptr;
    CObjectChildren* m_pChildren = nullptr;
    CObjectEvents* m_pEventsMap = nullptr;
    // One bit per key of the event map, folded to 64: a clear bit answers "no handler" without a
    // probe, which is most of what the per-instance stages ask. Bits stay set after a removal.
    uint64_t m_eventFilter = 0;
    float* m_pPhysicsShapePoints = nullptr;  // pairs (x, y)
    bool m_UsesPhysics = false;
    bool m_IsSensor = false;
    bool m_Awake = false;
    bool m_Kinematic = false;
    int32_t m_PhysicsShape = 0;
    int32_t m_PhysicsGroup = 0;
    float m_PhysicsDensity = 0.0f;
    float m_PhysicsRestitution = 0.0f;
    float m_PhysicsLinearDamping = 0.0f;
    float m_PhysicsAngularDamping = 0.0f;
    float m_PhysicsFriction = 0.0f;
    int32_t m_PhysicsShapePointCount = 0;
    SLinkedList m_Instances;            // instances whose object is exactly this one
    SLinkedList m_InstancesRecursive;   // instances of this object and of its descendants
    uint32_t m_Flags = OBJECT_DEF_VISIBLE | OBJECT_DEF_TREE_ELIGIBLE;
    int32_t m_SpriteIndex = -1;
    int32_t m_Depth = 0;
    int32_t m_ParentIndex = -1;
    int32_t m_MaskIndex = -1;
    int32_t m_Index;
};

// Advances whenever any object's event map gains or loses a key (or an object goes), so that a
// handler looked up once may be kept until it changes.
extern uint32_t g_EventMapsVersion;
// Object index to definition; the table owns the definitions. Null until Object_Init.
extern CIDHash<CObjectQS>* g_ObjectHash;
// The next object index to hand out.
extern int g_ObjectNumber;
// Index of the runner's internal object, for instances that run code outside any game object.
extern int g_DummyObjectIndex;
// Set when any loaded object is managed by rollback multiplayer.
extern bool g_AnyManagedObject;

// The definition of an index, or null.
CObjectQS* Object_Data(int index);
// Creates the empty table.
void Object_Init();
// Reads the object chunk of a data file image of baseSize bytes and format version wadVersion.
// Every slot, record, name, point block, event list and action is checked against the image
// first: a damaged chunk is reported and leaves the table as it was (false).
bool Object_LoadChunk(const uint8_t* chunk, uint32_t size, const uint8_t* base, size_t baseSize, int wadVersion);
// The loader's reader of "OBJT": Object_LoadChunk over the data file image of its format version.
bool Object_Load(uint8_t* chunk, uint32_t size, uint8_t* base);
// A new object at index g_ObjectNumber named "__VXInternalObject__" and the index; returns it.
int Object_Add();
// Object_Add, remembered as the dummy object.
void CreateDummyObject();
// Prints the object count on the start-up console.
bool Object_Prepare();
// Whether an object definition with that index exists.
bool Object_Exists(int index);
// The object's name: null for a present object without one, "<undefined>" when there is none.
const char* Object_Name(int index);
// Index of the first object in table order with exactly that name, or -1.
int Object_Find(const char* name);
// Removes and destroys the object; the index is never handed out again.
bool Object_Delete(int index);
// Empties every object's instance lists.
void Object_ClearAllInstanceInfo();
// Destroys every object and the table.
void FINALIZE_Object_Main();
void FINALIZE_Object_Class();
