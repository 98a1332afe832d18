// Test helper: switches the small-block pools on for a scope and restores the switches afterwards.
#pragma once

#include "platform/memory_manager.h"

class PoolsOn {
public:
    PoolsOn() : m_disabled(bucketAllocatorDisabled), m_shouldInit(bucketsShouldInit)
    {
        bucketAllocatorDisabled = false;
        bucketsShouldInit = true;
    }
    ~PoolsOn()
    {
        bucketAllocatorDisabled = m_disabled;
        bucketsShouldInit = m_shouldInit;
    }
    PoolsOn(const PoolsOn&) = delete;
    PoolsOn& operator=(const PoolsOn&) = delete;

private:
    bool m_disabled;
    bool m_shouldInit;
};

// The other way round: every request takes the heap path for a scope.
class PoolsOff {
public:
    PoolsOff() : m_disabled(bucketAllocatorDisabled) { bucketAllocatorDisabled = true; }
    ~PoolsOff() { bucketAllocatorDisabled = m_disabled; }
    PoolsOff(const PoolsOff&) = delete;
    PoolsOff& operator=(const PoolsOff&) = delete;

private:
    bool m_disabled;
};
