#include "platform/memory_manager.h"

#include <malloc.h>
#include <sys/mman.h>
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/bucket.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/frame.h"
#include "platform/heap_query.h"
#include "platform/memory_lock.h"
#include "platform/mutex.h"

uint64_t MemoryManager::m_Total = 0;
uint64_t MemoryManager::m_InUse = 0;
uint64_t MemoryManager::m_Peak = 0;
int32_t MemoryManager::m_StandardCount = 0;
int32_t MemoryManager::m_StandardSize = 0;

MMErrorHandlerFunc g_MMErrorHandler = nullptr;
bool g_MemoryInitialised = false;
bool bucketsShouldInit = false;
int32_t g_FrameCounter = 0;

namespace {

constexpr size_t kHeader = MemoryManager::kHeaderSize;
constexpr int kStripeCount = 32;
constexpr size_t kCallocFrom = 64 * 1024;
// Blocks from this size on get a mapping of their own from the C library (its largest threshold,
// set at start-up), so every such block is faulted in afresh.
constexpr size_t kMappedFrom = 32 << 20;
// Blocks from here up ask for huge pages: at least one whole 2 MiB page can lie inside them.
constexpr size_t kHugeAdviceFrom = 4 << 20;

// Heap block header, 64 bytes in front of the pointer handed out.
struct BlockHeader {
    uint64_t link;            // 0: reserved, always 0
    const char* file;         // 8
    const char* objectName;   // 16
    uint32_t size;            // 24: requested size, low 32 bits
    uint32_t tag0;            // 28: 0xdeadc0de
    uint32_t tag1;            // 32: 0xbaadb00b
    int32_t line;             // 36
    int32_t frame;            // 40
    uint32_t unused0;         // 44: written 0
    uint64_t fullSize;        // 48: the whole requested size (the size word keeps only 32 bits)
    uint64_t unused1;         // 56: written 0
};
static_assert(sizeof(BlockHeader) == kHeader, "block header is 64 bytes");
static_assert(offsetof(BlockHeader, size) == 24 && offsetof(BlockHeader, tag0) == 28 &&
                  offsetof(BlockHeader, tag1) == 32 && offsetof(BlockHeader, line) == 36 &&
                  offsetof(BlockHeader, frame) == 40,
              "block header layout");

inline uint32_t ReadU32(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline BlockHeader* HeaderOf(const void* p)
{
    return reinterpret_cast<BlockHeader*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(p)) - kHeader);
}

// Both tag words hold their values (p - 36 and p - 32).
inline bool IsHeaderTagged(const void* p)
{
    auto* bytes = static_cast<const unsigned char*>(p);
    return ReadU32(bytes - 36) == MemoryManager::kTag0 && ReadU32(bytes - 32) == MemoryManager::kTag1;
}

// The base an aligned-block marker leads to, or null when p carries no marker.
inline const unsigned char* AlignedBase(const void* p)
{
    auto* bytes = static_cast<const unsigned char*>(p);
    if (ReadU32(bytes - 8) != MemoryManager::kAlignedTag) return nullptr;
    uint32_t word = ReadU32(bytes - 4);
    if ((word & 0x80000000u) == 0) return nullptr;
    return bytes - (word & 0x7fffffffu);
}

inline size_t StripeIndex(const void* p)
{
    auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    return ((low ^ (low >> 8)) * 7u) & (kStripeCount - 1);
}

Mutex** Stripes()
{
    // g_MemoryReallocMutex: created together on first use under g_MemoryMutex.
    static Mutex** stripes = [] {
        Mutex* memory = GetMemoryMutex();
        memory->Lock();
        auto** array = static_cast<Mutex**>(std::malloc(sizeof(Mutex*) * kStripeCount));
        if (!array) std::abort();
        for (int i = 0; i < kStripeCount; ++i) array[i] = CreateSystemMutex("MemoryManagerReallocMutex");
        memory->Unlock();
        return array;
    }();
    return stripes;
}

// MM_RA_AutoMutex: the stripe lock for one block address.
class MM_RA_AutoMutex {
public:
    explicit MM_RA_AutoMutex(const void* p) : m_mutex(Stripes()[StripeIndex(p)]) { m_mutex->Lock(); }
    ~MM_RA_AutoMutex() { Release(); }
    MM_RA_AutoMutex(const MM_RA_AutoMutex&) = delete;
    MM_RA_AutoMutex& operator=(const MM_RA_AutoMutex&) = delete;

    void Release()
    {
        if (m_mutex) {
            m_mutex->Unlock();
            m_mutex = nullptr;
        }
    }

private:
    Mutex* m_mutex;  // the stripe of the block's address; null once released
};

// The object context belongs to the main thread (the one that starts the memory manager); blocks
// allocated on other threads carry no object name rather than racing for it.
std::atomic<std::thread::id> g_MemoryMainThread{};
MMObjectNameFunc g_objectNameSource = nullptr;

const char* CurrentObjectName()
{
    if (std::this_thread::get_id() != g_MemoryMainThread.load(std::memory_order_relaxed)) return nullptr;
    return g_objectNameSource != nullptr ? g_objectNameSource() : nullptr;
}

// Releases a header-tagged heap block: statistics under g_MemoryMutex, then the system free.
void FreeHeapBlock(const void* user)
{
    BlockHeader* header = HeaderOf(user);
    uint64_t size = header->fullSize;
    {
        MemoryLock lock;
        MemoryManager::m_InUse -= size;
        MemoryManager::m_Total -= size;
        MemoryManager::m_StandardSize -= static_cast<int32_t>(size);
        MemoryManager::m_StandardCount -= 1;
    }
    // Clear the tags so that a stale header is never taken for a live one.
    header->tag0 = 0;
    header->tag1 = 0;
    std::free(header);
}

// Size a block was allocated with and the bytes that may be read from p (the usable size);
// false when p is no block of the manager.
bool BlockSizes(const void* p, size_t& usable)
{
    if (int pooled = bucketSize(p)) {
        usable = static_cast<size_t>(pooled);
        return true;
    }
    if (IsHeaderTagged(p)) {
        usable = HeaderOf(p)->fullSize;
        return true;
    }
    if (const unsigned char* base = AlignedBase(p)) {
        auto distance = static_cast<size_t>(static_cast<const unsigned char*>(p) - base);
        size_t baseSize = 0;
        if (int pooled = bucketSize(base)) {
            baseSize = static_cast<size_t>(pooled);
        } else if (IsHeaderTagged(base)) {
            baseSize = HeaderOf(base)->fullSize;
        } else {
            return false;
        }
        // The copy must not read past the base block's end.
        usable = baseSize > distance ? baseSize - distance : 0;
        return true;
    }
    return false;
}

std::atomic<uint64_t> g_testLimit{0};

// Whether a heap-path block of the size stays within the test limit (0: whether the bytes
// allocated do).
bool WithinTestLimit(size_t size)
{
    const uint64_t limit = g_testLimit.load(std::memory_order_relaxed);
    if (limit == 0) return true;
    MemoryLock lock;
    return size <= limit && MemoryManager::m_Total <= limit - size;
}

// Ends the process after an allocation failure that nothing can recover from. Nothing here takes
// memory: no exit handlers, destructors or thread joins run (a worker thread may be the caller).
[[noreturn]] void EndOutOfMemory()
{
    std::fflush(nullptr);
    std::_Exit(1);
}

void* ReportAndFail(size_t size)
{
    MemoryManager::ReportAllocFailure(size);
    return nullptr;
}

// Asks for huge pages behind a block mapped on its own, before its pages are first touched: each
// fault then brings in 2 MiB instead of 4 KiB, and under a hypervisor a fault can cost as much as
// writing a megabyte.
void AdviseHugePages(void* raw, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (bytes < kHugeAdviceFrom) return;
    constexpr uintptr_t kPage = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(raw) + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(raw) + bytes) & ~(kPage - 1);
    // Only a hint: refused, the block keeps small pages.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)raw;
    (void)bytes;
#endif
}

// Writes a heap block's header for a block of size bytes allocated at file:line.
void StampHeader(BlockHeader* header, size_t size, const char* file, int line)
{
    header->link = 0;
    header->file = file;
    header->objectName = CurrentObjectName();
    header->size = static_cast<uint32_t>(size);
    header->tag0 = MemoryManager::kTag0;
    header->tag1 = MemoryManager::kTag1;
    header->line = line;
    header->frame = static_cast<int32_t>(g_GlobalGameFrame);
    header->unused0 = 0;
    header->fullSize = size;
    header->unused1 = 0;
}

// Resizes a large header-tagged heap block with the C library, which extends it in place or moves
// its pages rather than copying them: a fresh block and a copy would fault every page in again on
// each growth of a long array. The part past the old contents reads as zero. Null, with the block
// unchanged, when the memory cannot be had.
void* ResizeHeapBlock(void* user, size_t oldSize, size_t size, const char* file, int line)
{
    if (!WithinTestLimit(0) || size > SIZE_MAX - kHeader || !WithinTestLimit(size)) return nullptr;
    BlockHeader* header = HeaderOf(user);
    // Should the block move, the memory it leaves must not keep the tags of a live header.
    header->tag0 = 0;
    header->tag1 = 0;
    void* raw = std::realloc(header, size + kHeader);
    if (!raw) {
        header->tag0 = MemoryManager::kTag0;
        header->tag1 = MemoryManager::kTag1;
        return nullptr;
    }
    header = static_cast<BlockHeader*>(raw);
    StampHeader(header, size, file, line);
    {
        MemoryLock lock;
        MemoryManager::m_Total = MemoryManager::m_Total - oldSize + size;
        MemoryManager::m_Peak = std::max(MemoryManager::m_Peak, MemoryManager::m_Total);
        MemoryManager::m_InUse = MemoryManager::m_InUse - oldSize + size;
        // The 32-bit figure wraps as the separate allocation and free would have left it.
        MemoryManager::m_StandardSize = static_cast<int32_t>(static_cast<uint32_t>(MemoryManager::m_StandardSize) +
                                                             static_cast<uint32_t>(size) - static_cast<uint32_t>(oldSize));
    }
    void* block = static_cast<unsigned char*>(raw) + kHeader;
    if (size > oldSize) std::memset(static_cast<unsigned char*>(block) + oldSize, 0, size - oldSize);
    return block;
}

}  // namespace

MMObjectNameFunc MemoryManager_SetObjectNameSource(MMObjectNameFunc source)
{
    MMObjectNameFunc previous = g_objectNameSource;
    g_objectNameSource = source;
    return previous;
}

Mutex* GetMemoryMutex()
{
    static Mutex* const mutex = CreateSystemMutex("MemoryManagerMutex");
    return mutex;
}

namespace {
// A game's heap breathes with every collection, and a software GL driver allocates its command
// memory afresh each frame: left to its defaults, the C library hands the top of the heap back to
// the kernel and takes the page faults of fetching it again a few frames later. Setting the trim
// threshold also stops it raising, as freed blocks show it, the size above which a block gets a
// mapping of its own: left at 128 KiB, a driver's larger per-flush blocks would each be mapped,
// faulted in and unmapped again.
void KeepFreedMemory()
{
#ifdef __GLIBC__
    constexpr int kTrimThreshold = 256 << 20;
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedFrom));
#endif
}
}  // namespace

void MemoryManager::Init()
{
    g_MemoryMainThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    bucketsShouldInit = true;
    if (!g_MemoryInitialised) {
        g_MemoryInitialised = true;
        GetMemoryMutex();
        KeepFreedMemory();
    }
}

void MemoryManager::Quit()
{
}

void* MemoryManager::_Alloc(size_t size, const char* file, int line, bool clear)
{
    if (!WithinTestLimit(0)) return nullptr;
    if (void* block = bucketAlloc(size, clear)) return block;
    if (size > SIZE_MAX - kHeader || !WithinTestLimit(size)) return nullptr;
    // A large cleared block comes from calloc: pages fresh from the system are already zero and
    // are not written twice. Small ones keep malloc and memset, which use the thread cache.
    const bool large = size >= kCallocFrom;
    void* raw = clear && large ? std::calloc(1, size + kHeader) : std::malloc(size + kHeader);
    if (!raw) return nullptr;
    AdviseHugePages(raw, size + kHeader);
    auto* header = static_cast<BlockHeader*>(raw);
    StampHeader(header, size, file, line);
    {
        MemoryLock lock;
        m_Total += size;
        m_Peak = std::max(m_Peak, m_Total);
        m_InUse += size;
        m_StandardCount += 1;
        m_StandardSize += static_cast<int32_t>(size);
    }
    void* user = static_cast<unsigned char*>(raw) + kHeader;
    if (clear && !large) std::memset(user, 0, size);
    return user;
}

void* MemoryManager::Alloc(size_t size, const char* file, int line, bool clear)
{
    if (size == 0) return nullptr;
    void* block = _Alloc(size, file, line, clear);
    if (!block) return ReportAndFail(size);
    return block;
}

void* MemoryManager::AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear)
{
    if (size == 0) return nullptr;
    if (alignment == 0) alignment = 1;
    if ((alignment & (alignment - 1)) != 0 || alignment > 0x40000000u) return nullptr;
    if (size > SIZE_MAX - (alignment - 1)) return nullptr;
    auto* base = static_cast<unsigned char*>(_Alloc(size + alignment - 1, file, line, false));
    if (!base) return nullptr;
    uintptr_t address = reinterpret_cast<uintptr_t>(base);
    uintptr_t aligned = (address + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    auto* a = reinterpret_cast<unsigned char*>(aligned);
    if (a != base) {
        // The gap before the marker is zeroed so that no stale bytes there read as a header's tags.
        auto distance = static_cast<uint32_t>(a - base);
        if (distance > 8) std::memset(base, 0, distance - 8);
        uint32_t tag = kAlignedTag;
        uint32_t word = distance | 0x80000000u;
        std::memcpy(a - 8, &tag, sizeof tag);
        std::memcpy(a - 4, &word, sizeof word);
    }
    if (clear) std::memset(a, 0, size);
    return a;
}

void MemoryManager::Free(const void* p)
{
    if (!p) return;
    // A pooled block goes back to the thread's stock without a lock; a stripe serialises only the
    // heap path, whose header is read and cleared.
    if (bucketFree(p)) return;
    MM_RA_AutoMutex stripe(p);
    if (IsHeaderTagged(p)) {
        FreeHeapBlock(p);
        return;
    }
    if (const unsigned char* base = AlignedBase(p)) {
        if (bucketFree(base)) return;
        if (IsHeaderTagged(base)) {
            FreeHeapBlock(base);
            return;
        }
    }
    // A block the system allocator produced directly.
    std::free(const_cast<void*>(p));
}

void* MemoryManager::ReAlloc(void* p, size_t size, const char* file, int line, bool /*clear*/)
{
    if (!p) {
        if (size == 0) return nullptr;
        return Alloc(size, file, line, true);
    }
    MM_RA_AutoMutex stripe(p);
    size_t oldSize = 0;
    if (!BlockSizes(p, oldSize)) {
        dbg_csol->Output("Why are we reallocing a block that we didn't alloc?!\n");
        std::abort();
    }
    if (size == oldSize) return p;
    if (size == 0) {
        Free(p);
        return nullptr;
    }
    // A block that comes to need a mapping of its own takes the path below, so that its new
    // mapping is advised before the copy touches it.
    const bool resizable = (size >= kMappedFrom) == (oldSize >= kMappedFrom);
    if (size >= kCallocFrom && oldSize >= kCallocFrom && resizable && IsHeaderTagged(p)) {
        void* block = ResizeHeapBlock(p, oldSize, size, file, line);
        if (!block) {
            stripe.Release();
            return ReportAndFail(size);
        }
        return block;
    }
    // Only the part past the old contents is zeroed; the rest is overwritten by the copy.
    void* block = _Alloc(size, file, line, false);
    if (!block) {
        stripe.Release();
        return ReportAndFail(size);
    }
    const size_t kept = std::min(size, oldSize);
    std::memcpy(block, p, kept);
    // A pooled block reads as zero up to its pool size, as a cleared allocation would.
    size_t cleared = size;
    if (int pooled = bucketSize(block)) cleared = static_cast<size_t>(pooled);
    if (cleared > kept) std::memset(static_cast<unsigned char*>(block) + kept, 0, cleared - kept);
    Free(p);
    return block;
}

void* MemoryManager::SetLength(void** slot, size_t size, const char* file, int line)
{
    void* block = ReAlloc(*slot, size, file, line, true);
    *slot = block;
    return block;
}

size_t MemoryManager::GetSize(const void* p)
{
    if (!p) return 0;
    MemoryLock lock;
    return ReadU32(static_cast<const unsigned char*>(p) - 40) & 0x7fffffffu;
}

bool MemoryManager::IsAllocated(const void* p)
{
    if (!p) return false;
    MemoryLock lock;
    if (IsHeaderTagged(p)) return true;
    const unsigned char* base = AlignedBase(p);
    return base && IsHeaderTagged(base);
}

void MemoryManager::DumpMemory(DumpCallback callback, void* context, bool quiet)
{
    // The figures read the pools' counts under each pool's mutex; a pool may hold its mutex
    // while it takes g_MemoryMutex for a new page, so g_MemoryMutex is not held here.
    int64_t used = 0;
    int64_t freeBytes = 0;
    int64_t peak = 0;
    Debug_QueryHeapMem(used, freeBytes, peak);
    if (callback) {
        if (used != 0) callback(context, "totalUsed", used);
        if (freeBytes != 0) callback(context, "free", freeBytes);
        if (peak != 0) callback(context, "peakUsage", peak);
    }
    if (!quiet) {
        auto mb = [](int64_t v) { return static_cast<double>(static_cast<float>(v) / 1024.0f / 1024.0f); };
        if (used != 0) {
            rel_csol->Output("Total memory used = %lld (0x%08llx) bytes %.2fMB\n", static_cast<long long>(used),
                             static_cast<unsigned long long>(used), mb(used));
        }
        if (freeBytes != 0) {
            rel_csol->Output("Free memory = %lld (0x%08llx) bytes %.2fMB\n", static_cast<long long>(freeBytes),
                             static_cast<unsigned long long>(freeBytes), mb(freeBytes));
        }
        if (peak != 0) {
            rel_csol->Output("Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", static_cast<long long>(peak),
                             static_cast<unsigned long long>(peak), mb(peak));
        }
    }
}

void MemoryManager::Memory_Tick()
{
    ++g_FrameCounter;
}

void MemoryManager::CheckMemory()
{
}

void* MemoryManager::GetStackTrace()
{
    return nullptr;
}

void MemoryManager::DisplayMemoryError(size_t /*size*/, const char* /*text*/)
{
}

void MemoryManager::SetTestLimit(uint64_t bytes)
{
    g_testLimit.store(bytes, std::memory_order_relaxed);
}

void MemoryManager::MMErrorHandler(const char* message, bool /*fatal*/)
{
    // Raising the error takes memory too: a failure met while it is raised is not raised again.
    static thread_local bool t_raising = false;
    if (message == nullptr) message = "";
    std::fflush(stdout);
    std::fprintf(stderr, "Out of memory: %s", message);
    std::fflush(stderr);
    const std::thread::id main = g_MemoryMainThread.load(std::memory_order_relaxed);
    if (t_raising || (main != std::thread::id() && std::this_thread::get_id() != main)) EndOutOfMemory();
    struct Raising {
        Raising() { t_raising = true; }
        ~Raising() { t_raising = false; }
    } raising;
    // The message is data, never a format.
    VXError("%s", message);
    // Shown and not thrown: no script is there to catch it (the game's code is not running, or the
    // runner is ending), and the caller cannot go on with a null block.
    EndOutOfMemory();
}

void MemoryManager::ReportAllocFailure(size_t size)
{
    MMErrorHandlerFunc handler = g_MMErrorHandler;
    if (!handler) return;
    DumpMemory(nullptr, nullptr, false);
    char message[1024];
    std::snprintf(message, sizeof message, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                  static_cast<unsigned long long>(size));
    handler(message, true);
}

void* vx_malloc(size_t size)
{
    return MemoryManager::Alloc(size, "vx_malloc", 0, false);
}

void* vx_calloc(size_t count, size_t size)
{
    size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) return ReportAndFail(SIZE_MAX);
    if (total == 0) return nullptr;
    return MemoryManager::Alloc(total, "vx_calloc", 0, true);
}

void* vx_realloc(void* p, size_t size)
{
    return MemoryManager::ReAlloc(p, size, "vx_realloc", 0, true);
}

void vx_free(void* p)
{
    MemoryManager::Free(p);
}

char* vx_strdup(const char* text)
{
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, "vx_strdup", 0, true));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}
