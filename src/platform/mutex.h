// Recursive POSIX mutex; the name is for diagnostics only and is not kept.
#pragma once

#include <pthread.h>

class Mutex {
public:
    explicit Mutex(const char* name = nullptr);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Init(const char* name);
    bool Lock();
    void Unlock();

private:
    pthread_mutex_t m_mutex;
};

// Creates a mutex with the system allocator, so that creating it never re-enters the memory manager.
// Release with ~Mutex() and std::free.
Mutex* CreateSystemMutex(const char* name);
