// A pool of objects linked through their own m_pNext and m_pPrev: taking an object and giving it
// back never allocates once the pool has grown large enough. It grows by its grow size, which
// then doubles.
#pragma once

#include <new>
#include <type_traits>
#include "instance/linked_list.h"
#include "platform/memory_manager.h"

template <typename T>
class ObjectPool {
public:
    explicit ObjectPool(int initialSize) : m_GrowSize(initialSize), m_InitialSize(initialSize) {}
    ~ObjectPool() { FreeAll(); }
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    // An object with its defaults.
    T* GetFromPool()
    {
        if (m_Free.m_pFirst == nullptr) {
            for (int i = 0; i < m_GrowSize; ++i) m_Free.Prepend(Make());
            m_GrowSize *= 2;
        }
        T* object = static_cast<T*>(m_Free.m_pFirst);
        m_Free.Remove(object);
        return object;
    }

    // Takes back an object, reset to its defaults.
    void ReturnToPool(T* object)
    {
        object->~T();
        new (object) T();
        m_Free.Prepend(object);
    }

    // Makes the initial objects.
    void Fill()
    {
        for (int i = 0; i < m_InitialSize; ++i) m_Free.Prepend(Make());
    }

    // Frees every object the pool holds and starts over.
    void FreeAll()
    {
        while (T* object = static_cast<T*>(m_Free.m_pFirst)) {
            m_Free.Remove(object);
            object->~T();
            MemoryManager::Free(object);
        }
        m_GrowSize = m_InitialSize;
    }

    int FreeCount() const { return m_Free.m_Count; }
    int GrowSize() const { return m_GrowSize; }

private:
    static T* Make() { return new (VX_MM_ALLOC(sizeof(T), true)) T(); }

    // Element kinds link through their common head.
    using Link = std::remove_pointer_t<decltype(T::m_pNext)>;
    LinkedList<Link> m_Free;
    int m_GrowSize;
    int m_InitialSize;
};
