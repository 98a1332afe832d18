// The room: what instances need of it so far, its lists of active and deactivated instances and
// how instances enter and leave them. Its record, backgrounds, views, layers and physics world come
// with the room's own work.
#pragma once

#include <cstdint>

class CInstance;

// A list linked through the elements' own m_pNext and m_pPrev; new elements at the tail.
template <typename T>
struct LinkedList {
    T* m_pFirst = nullptr;
    T* m_pLast = nullptr;
    int32_t m_Count = 0;

    void Append(T* element)
    {
        element->m_pPrev = m_pLast;
        element->m_pNext = nullptr;
        if (m_pLast != nullptr) m_pLast->m_pNext = element;
        else m_pFirst = element;
        m_pLast = element;
        ++m_Count;
    }
    void Remove(T* element)
    {
        if (element->m_pPrev != nullptr) element->m_pPrev->m_pNext = element->m_pNext;
        else if (m_pFirst == element) m_pFirst = element->m_pNext;
        else return;
        if (element->m_pNext != nullptr) element->m_pNext->m_pPrev = element->m_pPrev;
        else m_pLast = element->m_pPrev;
        element->m_pNext = nullptr;
        element->m_pPrev = nullptr;
        --m_Count;
    }
};

class CRoom {
public:
    // A new instance of the object at (x, y) with the next instance id, in the active list, the id
    // map and the collector's set of live objects.
    CInstance* AddInstance(float x, float y, int object);
    // Enters an existing instance into the active list, the id map and the live set.
    void AddInstance(CInstance* instance);
    // Takes an instance out of the room: id map, object lists, its list; with release the
    // collector may free it.
    void DeleteInstance(CInstance* instance, bool release);
    // Unlinks it from whichever list holds it and lets the collector free it.
    void RemoveDeadInstance(CInstance* instance);
    // Moves instances between the two lists by their deactivated flag.
    void UpdateActive();
    // Carries out due deferred destroys, then takes out the instances marked for removal.
    void RemoveMarked(bool upToCurrent);

    LinkedList<CInstance> m_Active;    // active instances, in the order they were added
    LinkedList<CInstance> m_Deactive;  // deactivated instances
    bool m_persistent = false;         // the running copy survives the end of the room
};

// The running room, or null before the first room.
extern CRoom* Run_Room;
