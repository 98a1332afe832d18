// Loading texture pages that live in external page files, by requests that advance one state per
// frame: the file is read and decoded on job workers, the texture is made and uploaded on the main
// thread. Group requests load every page of a group and wait for all of them. The same manager
// steps the asynchronous sprite loads and posts their results. A page is read from the data file's
// own folder only, by a name built from its group.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "platform/mutex.h"

struct TextureTableEntry;

// The asynchronous event kind of a sprite load's result.
constexpr int kSpriteLoadedEvent = 60;

enum eTextureLoadState : int32_t {
    eTLS_New = 0,
    eTLS_Read = 1,
    eTLS_Reading = 2,
    eTLS_Decode = 3,
    eTLS_Decoding = 4,
    eTLS_CreateFromFile = 5,
    eTLS_CreateFromPixels = 6,
    eTLS_Upload = 7,
    eTLS_Done = 8,
    eTLS_Aborted = 9,
    eTLS_Finished = 10,
    eTLS_NoTexture = 11,
    eTLS_FileFailed = 12,
    eTLS_DecodeFailed = 13,
};

enum eTextureGroupLoadState : int32_t {
    eTGLS_New = 0,
    eTGLS_Waiting = 1,
    eTGLS_Complete = 2,
    eTGLS_Aborted = 3,
    eTGLS_Finished = 4,
    eTGLS_NoGroup = 5,
    eTGLS_Failed = 6,
};

enum eSpriteLoadState : int32_t {
    eSLS_New = 0,
    eSLS_Working1 = 1,
    eSLS_SkeletonRead = 2,
    eSLS_Working3 = 3,
    eSLS_SkeletonDecode = 4,
    eSLS_Working5 = 5,
    eSLS_Build = 6,
    eSLS_Succeeded = 7,
    eSLS_Cancelled = 8,
    eSLS_Aborted = 9,
    eSLS_Posted = 10,
    eSLS_Finished = 11,
    eSLS_NoSkeleton = 12,
    eSLS_SkeletonReadFailed = 13,
    eSLS_SkeletonDecodeFailed = 14,
    eSLS_BuildFailed = 15,
};

struct STextureLoadRequest {
    STextureLoadRequest(int textureId, bool prefetch);
    ~STextureLoadRequest();
    STextureLoadRequest(const STextureLoadRequest&) = delete;
    STextureLoadRequest& operator=(const STextureLoadRequest&) = delete;

    int32_t id;
    int32_t textureId;
    bool prefetch;
    std::string fileName;
    // Stored by the read and decode callbacks, which may run on other threads.
    std::atomic<uint8_t*> fileData{nullptr};
    std::atomic<int32_t> fileSize{0};
    std::atomic<uint8_t*> pixels{nullptr};
    std::atomic<int32_t> width{0};
    std::atomic<int32_t> height{0};
    int32_t kind = -1;  // -1 none, 1 PNG, 2 QOI, 3 GIF, 4 JPEG
    std::atomic<int32_t> state{eTLS_New};
    bool aborted = false;
    TextureTableEntry* entry = nullptr;
};

struct STextureGroupLoadRequest {
    STextureGroupLoadRequest(int group, bool prefetch);

    int32_t id;
    int32_t group;
    bool prefetch;
    std::atomic<int32_t> state{eTGLS_New};
    bool aborted = false;
    bool result = false;
    // Steps spent waiting while processed at once; bounds a wait for pages that never arrive.
    int32_t waits = 0;
};

// The manager's part of a sprite load; the sprite floor derives the request that carries the file,
// the decoded frames and the skeleton, and frees them in its destructor.
struct SSpriteLoadRequest {
    SSpriteLoadRequest(const char* name, int sprite, int frames, int xOrigin, int yOrigin, int flags);
    virtual ~SSpriteLoadRequest() = default;
    SSpriteLoadRequest(const SSpriteLoadRequest&) = delete;
    SSpriteLoadRequest& operator=(const SSpriteLoadRequest&) = delete;

    int32_t id;
    std::string name;  // file name or URL
    int32_t sprite;
    int32_t frames;
    int32_t xOrigin, yOrigin;
    int32_t flags;
    std::atomic<int32_t> httpStatus{200};
    std::atomic<int32_t> state{eSLS_New};
    bool aborted = false;
    bool cancelled = false;
    bool handedToSprite = false;  // the request's data now belongs to the sprite
};

// What the manager needs of the sprite floor for sprite requests; installed at start-up.
struct SpriteLoadHooks {
    bool (*spriteExists)(int sprite) = nullptr;
    // Reads (state 2) and decodes (state 4) a skeleton sprite's atlas textures: the next state, or
    // -1 when the hook set the waiting state itself before its worker could answer.
    int32_t (*readSkeletonTextures)(SSpriteLoadRequest* request) = nullptr;
    int32_t (*decodeSkeletonTextures)(SSpriteLoadRequest* request) = nullptr;
    // Builds the sprite from the request; false on failure.
    bool (*setupFromRequest)(SSpriteLoadRequest* request) = nullptr;
    // Replaces the posting of the image-loaded event (kind 60) with "filename", "id",
    // "http_status" and "status" to the asynchronous request queue.
    void (*post)(const SSpriteLoadRequest* request, int status) = nullptr;
};
extern SpriteLoadHooks g_SpriteLoadHooks;

// Queues the image-loaded event (kind 60) with "filename", "id", "http_status" and "status" in
// that order, for a load that ends before it has a request.
void SpriteLoad_PostResult(const char* name, int sprite, int httpStatus, int status);

class TextureLoadManager {
public:
    TextureLoadManager();
    ~TextureLoadManager();

    void Init();
    // Once per frame on the main thread: texture, sprite and group requests, in that order.
    void Process();
    // Aborts every request and waits for the workers' callbacks of those in flight, then ends them.
    void Shutdown();
    // Shutdown, and the settings back to their start-up values.
    void Reset();

    // One step in the background; at once, until finished. True when the request is finished.
    bool ProcessTextureLoadRequest(STextureLoadRequest* request, bool background);
    bool ProcessTextureGroupLoadRequest(STextureGroupLoadRequest* request, bool background);
    bool ProcessSpriteLoadRequest(SSpriteLoadRequest* request, bool background);

    // Starts a texture request for a page (in the background it is queued); false when one is
    // pending already.
    bool LoadTexture(int textureId, bool prefetch, bool background);
    // True only when the group is loaded (and, with prefetch, fetched) by this call at once.
    bool LoadGroup(int index, bool prefetch, bool background);
    bool LoadGroup(const char* name, bool prefetch, bool background);
    bool UnloadGroup(int index);
    bool UnloadGroup(const char* name);
    // Adds a sprite request that the sprite floor made; the manager owns it from now.
    void AddSpriteLoadRequest(SSpriteLoadRequest* request);

    void AbortTextureLoadRequest(STextureLoadRequest* request, bool withGroup);
    void AbortTextureLoadRequests(int textureId, bool withGroup);
    void AbortTextureGroupLoadRequest(STextureGroupLoadRequest* request, bool withTextures);
    void AbortTextureGroupLoadRequests(int group, bool withTextures);
    void AbortSpriteLoadRequest(SSpriteLoadRequest* request);
    void AbortSpriteLoadRequests(int sprite);
    void CancelSpriteLoadRequest(SSpriteLoadRequest* request);
    void CancelSpriteLoadRequests(int sprite);
    void AbortAllRequests();

    STextureLoadRequest* GetTextureLoadRequest(int requestId);
    STextureGroupLoadRequest* GetTextureGroupLoadRequest(int requestId);
    SSpriteLoadRequest* GetSpriteLoadRequest(int requestId);
    // The id of the first pending request (with prefetchOnly, only one with prefetch set), or -1.
    int GetTextureLoadRequestInProgress(int textureId, bool prefetchOnly);
    int GetTextureGroupLoadRequestInProgress(int group, bool prefetchOnly);
    int GetSpriteLoadRequestInProgress(int sprite);
    int TextureRequestCount();
    int GroupRequestCount();
    int SpriteRequestCount();

    // Reads a page file at once and gives the entry its texture (decoded at first bind); false
    // (the entry marked failed) when the file cannot be named, found or read.
    bool LoadPage(int id);

    // "TextureLoadMutex": held by the sprite floor's callbacks around each lookup and store.
    Mutex& RequestMutex() { return m_mutex; }

    // Callbacks of the background file read and decode (any thread).
    static void TextureLoadRequestAsyncFunc(uint8_t* data, int size, int requestId);
    static void TextureDecompressAsyncFunc(uint8_t* pixels, int width, int height, int requestId);

    bool m_implicitLoading = true;   // drawing a page that is not loaded starts its load
    bool m_debug = false;
    bool m_asynchronous = true;
    int m_placeholderSprite = -1;    // whose first frame is lent to pages not loaded yet
    bool m_initialised = false;
    // A group loaded at once gives up after this many steps without progress.
    static constexpr int kMaxGroupWaits = 1000;

private:
    void StartRead(STextureLoadRequest* request, bool background);
    void StartDecode(STextureLoadRequest* request);
    void CreateTexture(STextureLoadRequest* request);
    void Post(SSpriteLoadRequest* request, int status);

    bool m_uploadedThisFrame = false;
    std::list<STextureLoadRequest*> m_textureRequests;
    std::list<SSpriteLoadRequest*> m_spriteRequests;
    std::list<STextureGroupLoadRequest*> m_groupRequests;
    Mutex m_mutex{"TextureLoadMutex"};
};
extern TextureLoadManager* g_pTexLoadMan;

// Holds the manager's mutex for its scope.
class TextureLoadLock {
public:
    TextureLoadLock() : TextureLoadLock(g_pTexLoadMan->RequestMutex()) {}
    explicit TextureLoadLock(Mutex& m) : m_m(m) { m_m.Lock(); }
    ~TextureLoadLock() { m_m.Unlock(); }
    TextureLoadLock(const TextureLoadLock&) = delete;
    TextureLoadLock& operator=(const TextureLoadLock&) = delete;

private:
    Mutex& m_m;
};

// Tests see where the manager's work ran: called (when set) on the thread that reads a page file
// and on the one that decodes it.
extern void (*g_pTextureLoadWorkObserver)(const char* what);

// The page file name of an entry: "<directory>/<group>_<index><extension>" with a group directory,
// "<group>_<index><extension>" without, "texture_<page>.vxtex" without a group. False when the
// name does not fit in size bytes.
bool TexturePage_FileName(const TextureTableEntry& entry, char* out, size_t size);
// The path of a page file below folder, or empty when the name is absolute, climbs with "..", or
// leads (through links) out of the folder.
std::string TexturePage_ResolvePath(const std::string& folder, const std::string& name);
