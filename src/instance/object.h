// Object definitions: the template instances are made from, with the lists of its instances, and
// the object table that owns them. What is here is what instance lookups need; loading, events,
// sprites and physics come with the object table's own work.
#pragma once

#include <cstdint>
#include "instance/instance_map.h"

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
    OBJECT_DEF_MANAGED = 0x80,
};

class CObjectQS {
public:
    explicit CObjectQS(int index);
    ~CObjectQS();
    CObjectQS(const CObjectQS&) = delete;
    CObjectQS& operator=(const CObjectQS&) = delete;

    // Frees the old name; keeps a copy of text unless it is null or empty.
    void SetName(const char* text);
    // Appends the instance to this object's own list and to the all-instances list of this object
    // and of every ancestor.
    void AddInstance(CInstance* instance);
    // Removes the instance's first node from the own list and from every all-instances list.
    void RemoveInstance(CInstance* instance);
    // Whether index is among this object's ancestors (an object is not its own descendant).
    bool IsDecendentOf(int index) const;
    // Empties both instance lists (the instances are untouched).
    void ClearInstanceInfo();

    char* m_pName = nullptr;
    CObjectQS* m_pParent = nullptr;
    SLinkedList m_Instances;            // instances whose object is exactly this one
    SLinkedList m_InstancesRecursive;   // instances of this object and of its descendants
    uint32_t m_Flags = OBJECT_DEF_VISIBLE | OBJECT_DEF_TREE_ELIGIBLE;
    int32_t m_SpriteIndex = -1;
    int32_t m_Depth = 0;
    int32_t m_ParentIndex = -1;
    int32_t m_MaskIndex = -1;
    int32_t m_Index;
};

// Object index to definition; the table owns the definitions. Null until Object_Init.
extern CIDHash<CObjectQS>* g_ObjectHash;
// The next object index to hand out.
extern int g_ObjectNumber;

// The definition of an index, or null.
CObjectQS* Object_Data(int index);
// Creates the empty table.
void Object_Init();
// A new object at index g_ObjectNumber named "__VXInternalObject__" and the index; returns it.
int Object_Add();
// Removes and destroys the object; the index is never handed out again.
bool Object_Delete(int index);
// Destroys every object and the table.
void FINALIZE_Object_Main();
