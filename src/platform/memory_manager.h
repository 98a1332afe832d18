// Process-wide allocator: small blocks from fixed-size pools, the rest from the system heap
// behind a 64-byte header that records size, tags, source location, object and frame.
#pragma once

#include <cstddef>
#include <cstdint>

struct MemoryManager {
    static uint64_t m_Total;
    static uint64_t m_InUse;
    static uint64_t m_Peak;
    static int32_t m_StandardCount;
    static int32_t m_StandardSize;

    static void Init();
    static void Quit();

    static void* _Alloc(size_t size, const char* file, int line, bool clear);
    static void* Alloc(size_t size, const char* file, int line, bool clear);
    static void* AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
    static void Free(const void* p);
    static void* ReAlloc(void* p, size_t size, const char* file, int line, bool clear);
    static void* SetLength(void** slot, size_t size, const char* file, int line);
    static size_t GetSize(const void* p);
    static bool IsAllocated(const void* p);

    using DumpCallback = void (*)(void* context, const char* key, long long value);
    static void DumpMemory(DumpCallback callback, void* context, bool quiet);

    static void Memory_Tick();
    static void CheckMemory();
    static void* GetStackTrace();
    static void DisplayMemoryError(size_t size, const char* text);

    // The handler the runner installs: writes "Out of memory: " and the message to standard error
    // and raises a script error with the message. Where no script can catch that error (it would
    // only be shown, or the failure is on another thread than the main one, or memory failed again
    // while the first error was being raised) the process ends at once with status 1: its caller
    // cannot go on without the block, and shutting down takes memory too.
    static void MMErrorHandler(const char* message, bool fatal);

    // Failure report of Alloc, ReAlloc, the plain entry points and the pools: with a handler
    // installed, prints the memory totals and calls it with "Memory allocation failed: Attempting
    // to allocate %llu bytes\n" (the runner's handler throws a script error); else nothing.
    static void ReportAllocFailure(size_t size);

    // Test seam: from now on the heap path (every pool page included) fails, as it does once the
    // address space is used up, for a block that would take the bytes allocated past the limit,
    // and with more than the limit allocated already every allocation fails; 0 sets no limit.
    static void SetTestLimit(uint64_t bytes);

    // Heap block header size in front of every heap-path block.
    static constexpr size_t kHeaderSize = 64;
    static constexpr uint32_t kTag0 = 0xdeadc0de;
    static constexpr uint32_t kTag1 = 0xbaadb00b;
    static constexpr uint32_t kAlignedTag = 0x1234abcd;
};

class Mutex;
// g_MemoryMutex: the recursive mutex "MemoryManagerMutex", created on first need (thread-safe).
Mutex* GetMemoryMutex();

using MMErrorHandlerFunc = void (*)(const char* message, bool fatal);
extern MMErrorHandlerFunc g_MMErrorHandler;

// The name of the object whose event code runs now, or null; heap blocks allocated on the main
// thread record it. The event context lives on a higher floor, which installs the source at
// start-up; without one, blocks carry no object name.
using MMObjectNameFunc = const char* (*)();
// Installs the source (null removes it) and returns the one it replaced.
MMObjectNameFunc MemoryManager_SetObjectNameSource(MMObjectNameFunc source);
extern bool g_MemoryInitialised;
extern bool bucketsShouldInit;
extern bool bucketAllocatorDisabled;
extern int32_t g_FrameCounter;

// Plain entry points for libraries that take allocation hooks.
void* vx_malloc(size_t size);
void* vx_calloc(size_t count, size_t size);
void* vx_realloc(void* p, size_t size);
void vx_free(void* p);
char* vx_strdup(const char* text);


#define VX_MM_ALLOC(size, clear) MemoryManager::Alloc((size), __FILE__, __LINE__, (clear))
#define VX_MM_REALLOC(p, size) MemoryManager::ReAlloc((p), (size), __FILE__, __LINE__, true)
#define VX_MM_FREE(p) MemoryManager::Free(p)
