// The room: what instance lookups need of it so far, its lists of active and deactivated
// instances. Its record, backgrounds, views, layers and physics world come with the room's own
// work.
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
    LinkedList<CInstance> m_Active;    // active instances, in the order they were added
    LinkedList<CInstance> m_Deactive;  // deactivated instances
    bool m_persistent = false;         // the running copy survives the end of the room
};

// The running room, or null before the first room.
extern CRoom* Run_Room;
