// Arrays of the collector and its helpers that grow by doubling through the memory manager.
#pragma once

#include <cstddef>
#include "platform/memory_manager.h"

// Doubles array's capacity (from `first` when it has none); the new part is zeroed.
template <typename T>
void GrowDoubling(T*& array, int& capacity, int first = 1)
{
    const int newCapacity = capacity == 0 ? first : capacity * 2;
    array = static_cast<T*>(
        MemoryManager::ReAlloc(array, sizeof(T) * static_cast<size_t>(newCapacity), __FILE__, __LINE__, true));
    capacity = newCapacity;
}

// Appends item, doubling the array first when it is full.
template <typename T>
void AppendGrowing(T*& array, int& size, int& capacity, const T& item, int first = 1)
{
    if (size >= capacity) GrowDoubling(array, capacity, first);
    array[size++] = item;
}
