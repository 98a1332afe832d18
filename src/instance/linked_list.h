// A list linked through its elements' own m_pNext and m_pPrev: a room's instance lists, its layers
// and their elements, and the pools that keep them.
#pragma once

#include <cstdint>

template <typename T>
struct LinkedList {
    T* m_pFirst = nullptr;
    T* m_pLast = nullptr;
    int32_t m_Count = 0;

    void Append(T* element) { InsertAfter(m_pLast, element); }
    void Prepend(T* element) { InsertBefore(m_pFirst, element); }
    // In front of `at`; at the tail when `at` is null.
    void InsertBefore(T* at, T* element)
    {
        if (at == nullptr) {
            InsertAfter(m_pLast, element);
            return;
        }
        element->m_pNext = at;
        element->m_pPrev = at->m_pPrev;
        if (at->m_pPrev != nullptr) at->m_pPrev->m_pNext = element;
        else m_pFirst = element;
        at->m_pPrev = element;
        ++m_Count;
    }
    // Behind `at`; at the head when `at` is null.
    void InsertAfter(T* at, T* element)
    {
        if (at == nullptr) {
            element->m_pPrev = nullptr;
            element->m_pNext = m_pFirst;
            if (m_pFirst != nullptr) m_pFirst->m_pPrev = element;
            else m_pLast = element;
            m_pFirst = element;
            ++m_Count;
            return;
        }
        element->m_pPrev = at;
        element->m_pNext = at->m_pNext;
        if (at->m_pNext != nullptr) at->m_pNext->m_pPrev = element;
        else m_pLast = element;
        at->m_pNext = element;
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
