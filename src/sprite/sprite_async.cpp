/*
 * Loads an image or skeleton sprite in the background and builds it later on the main thread.
 * Sprite_Add_Async claims a slot and registers a request. URLs then go through HTTP_Get, ".vxs"
 * files load at once, and other files go to CSprite::LoadFromFileAsync, which hands ".json" paths
 * to the skeleton loader or queues a file read job. Read or downloaded bytes are stored in the
 * request, a decoder is picked by magic bytes, and the decode completion scans each frame's
 * visible pixels before setting eSLS_Build. Every stage re-finds the request by id under
 * TextureLoadLock and frees what it holds when the manager has already dropped it.
 */
#include "sprite/sprite_async.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include "buffer/load_save.h"
#include "gfx/texture.h"
#include "gfx/texture_table.h"
#include "gfx/tpage_entry.h"
#include "image/image_readers.h"
#include "net/async_request.h"
#include "net/http_builtins.h"
#include "platform/console.h"
#include "platform/job_manager.h"
#include "platform/memory_manager.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite.h"
#include "sprite/sprite_runtime.h"
#include "sprite/sprite_table.h"

namespace {

bool EndsWith(const char* path, const char* suffix)
{
    const size_t n = std::strlen(path), m = std::strlen(suffix);
    // Case-insensitive, and the path must be strictly longer than the suffix: "a.PNG" matches
    // ".png", but ".json" alone does not.
    return n > m && strcasecmp(path + n - m, suffix) == 0;
}

void Observe(const char* what)
{
    // The observer is optional and receives a label naming the stage of work being done.
    if (g_pTextureLoadWorkObserver != nullptr) g_pTextureLoadWorkObserver(what);
}

// The count must equal the count used at allocation, which is FrameCount of the same request.
void FreeEntries(VXTPageEntry** entries, int count)
{
    if (entries == nullptr) return;
    for (int i = 0; i < count; ++i) MemoryManager::Free(entries[i]);
    MemoryManager::Free(entries);
}

// Zero or negative frame counts become a single frame; both the entry allocation and the sprite
// build rely on this.
int FrameCount(const SSpriteLoadRequest* r) { return std::max(r->frames, 1); }

// What a file read job carries: the resolved path and the request it feeds.
struct FileReadJob {
    int32_t requestId;
    std::string path;
};

// Runs on a worker or inline, owns the job and deletes it; a failed read passes null data on,
// which ends the request as unreadable.
void ReadFileJob(int64_t argument)
{
    auto* job = reinterpret_cast<FileReadJob*>(argument);
    Observe("sprite read");
    int length = 0;
    uint8_t* data = LoadSave::_ReadFile(job->path.c_str(), &length);
    SpriteAddAsyncLoadFunc(data, length, job->requestId);
    delete job;
}

// A read the job system drops (it is shutting down) ends the request as unreadable.
void CancelFileJob(int64_t argument)
{
    auto* job = reinterpret_cast<FileReadJob*>(argument);
    SpriteAddAsyncLoadFunc(nullptr, 0, job->requestId);
    delete job;
}

void DecodeCallback(uint8_t* pixels, int width, int height, uint64_t user)
{
    // The user value carries the request id, not a pointer, so a request dropped meanwhile is
    // detected by the lookup.
    SpriteAddAsyncDecompressAsyncFunc(pixels, width, height, static_cast<int>(user));
}

// The visible rectangle of one frame's columns, or false when every pixel is clear.
bool ScanFrame(const uint8_t* pixels, int width, int height, int x0, int frameWidth, int* left, int* top, int* right,
               int* bottom)
{
    *left = x0 + frameWidth;
    *top = height;
    *right = *bottom = -1;
    // Pixels are RGBA, so byte 3 is alpha. Because y only grows, bottom is simply the last row
    // with a visible pixel.
    for (int y = 0; y < height; ++y) {
        // Rows span the whole strip width, and the frame starts at column x0; size_t keeps large
        // images from overflowing int.
        const uint8_t* row = pixels + (static_cast<size_t>(y) * width + x0) * 4;
        for (int x = 0; x < frameWidth; ++x)
            if (row[x * 4 + 3] != 0) {
                *left = std::min(*left, x0 + x);
                *right = std::max(*right, x0 + x);
                *top = std::min(*top, y);
                *bottom = y;
            }
    }
    // right starts at -1 and is only raised by a visible pixel. Example: x0 32, one pixel at x 5,
    // y 7 gives left = right = 37 and top = bottom = 7.
    return *right >= 0;
}

struct ScanResult {
    VXTPageEntry** entries = nullptr;
    float box[4] = {0, 0, 0, 0};  // left, right, top, bottom
};

// One local entry per frame cut to its visible pixels; a frame without any gets an entry that
// draws nothing and leaves the box alone. The box is the whole frame when no frame shows.
ScanResult ScanFrames(const uint8_t* pixels, int width, int height, int frames)
{
    ScanResult out;
    // Integer division drops leftover columns: width 100 with 3 frames gives 33 each, and column
    // 99 is never scanned.
    const int frameWidth = width / frames;
    out.entries = static_cast<VXTPageEntry**>(
        MemoryManager::Alloc(sizeof(VXTPageEntry*) * static_cast<size_t>(frames), __FILE__, __LINE__, true));
    // The box is in frame-local coordinates and starts inverted, so the first visible frame sets
    // it.
    int boxLeft = frameWidth, boxRight = -1, boxTop = height, boxBottom = -1;
    for (int i = 0; i < frames; ++i) {
        const int x0 = i * frameWidth;
        auto* e = static_cast<VXTPageEntry*>(MemoryManager::Alloc(sizeof(VXTPageEntry), __FILE__, __LINE__, true));
        *e = VXTPageEntry{0, 0, 0, 0, 0, 0, 0, 0, static_cast<int16_t>(frameWidth), static_cast<int16_t>(height), -1};
        int l, t, r, b;
        if (ScanFrame(pixels, width, height, x0, frameWidth, &l, &t, &r, &b)) {
            // Source x is absolute in the strip (l), and the offset is frame-local (l - x0): l 37
            // with x0 32 gives source 37 and offset 5.
            const auto w = static_cast<int16_t>(r - l + 1), h = static_cast<int16_t>(b - t + 1);
            *e = VXTPageEntry{static_cast<int16_t>(l), static_cast<int16_t>(t), w, h, static_cast<int16_t>(l - x0),
                              static_cast<int16_t>(t), w, h, static_cast<int16_t>(frameWidth),
                              static_cast<int16_t>(height), -1};
            boxLeft = std::min(boxLeft, l - x0);
            boxRight = std::max(boxRight, r - x0);
            boxTop = std::min(boxTop, t);
            boxBottom = std::max(boxBottom, b);
        }
        out.entries[i] = e;
    }
    // With no visible pixel in any frame, the box becomes the whole frame, 0 to frameWidth-1 by 0
    // to height-1.
    if (boxRight < 0) boxLeft = 0, boxTop = 0, boxRight = frameWidth - 1, boxBottom = height - 1;
    out.box[0] = static_cast<float>(boxLeft);
    out.box[1] = static_cast<float>(boxRight);
    out.box[2] = static_cast<float>(boxTop);
    out.box[3] = static_cast<float>(boxBottom);
    return out;
}

bool SpriteExists(int sprite) { return Sprite_Exists(sprite); }

bool SetupFromRequest(SSpriteLoadRequest* request)
{
    CSprite* sprite = Sprite_Data(request->sprite);
    // A slot whose sprite is gone fails setup.
    return sprite != nullptr && sprite->SetupFromRequest(static_cast<SSpriteAsyncRequest*>(request));
}

}  // namespace

SSkeletonAsyncPages::~SSkeletonAsyncPages()
{
    // Each page's file block and its prefetch pixels are freed.
    for (SSkeletonAsyncPage& p : pages) {
        MemoryManager::Free(p.data);
        MemoryManager::Free(p.pixels);
    }
}

SSpriteAsyncRequest::SSpriteAsyncRequest(const char* path, int spriteIndex, int frameCount, int x, int y,
                                         bool prefetchToo)
    : SSpriteLoadRequest(path, spriteIndex, std::max(frameCount, 0), x, y, 0), prefetch(prefetchToo)
{
}

SSpriteAsyncRequest::~SSpriteAsyncRequest()
{
    // Pixels are always freed. File data and entries are freed only when not handed to the sprite,
    // since SetupFromRequest moves them out by exchange.
    MemoryManager::Free(pixels.exchange(nullptr));
    if (!handedToSprite) {
        MemoryManager::Free(fileData.exchange(nullptr));
        FreeEntries(entries.exchange(nullptr), FrameCount(this));
    }
    // A skeleton handed to its sprite left the request; one still here goes with its pages.
    delete skeleton;
    delete pages;
}

SSpriteAsyncRequest* SpriteAsync_Find(int requestId)
{
    return static_cast<SSpriteAsyncRequest*>(g_pTexLoadMan->GetSpriteLoadRequest(requestId));
}

void SpriteAsync_InstallHooks()
{
    // Assigns the same pointers on every call, so repeating it changes nothing.
    g_SpriteLoadHooks.spriteExists = &SpriteExists;
    g_SpriteLoadHooks.setupFromRequest = &SetupFromRequest;
    g_SpriteLoadHooks.readSkeletonTextures = &SkeletonSprite_ReadTextures;
    g_SpriteLoadHooks.decodeSkeletonTextures = &SkeletonSprite_DecodeTextures;
}

// ---- Starting ----

bool CSprite::LoadFromFileAsync(const char* path, int frames, int xorig, int yorig, bool prefetch, bool fromBundle)
{
    char full[1024];
    if (fromBundle) LoadSave::_GetBundleFileName(full, sizeof full, path);
    else LoadSave::_GetSaveFileName(full, sizeof full, path);
    // Reads the id before adding the request, because from then on the manager owns the request
    // and may drop it.
    auto* request = new SSpriteAsyncRequest(path, m_index, frames, xorig, yorig, prefetch);
    const int id = request->id;
    g_pTexLoadMan->AddSpriteLoadRequest(request);
    if (EndsWith(path, ".json")) {
        auto* skeleton = new CSkeletonSprite(full, id);
        // The request may already be gone; in that case the skeleton is deleted here instead of
        // being attached.
        TextureLoadLock lock;
        if (SSpriteAsyncRequest* r = SpriteAsync_Find(id)) r->skeleton = skeleton;
        else delete skeleton;
        std::string folder, name;
        SkeletonSprite_SplitPath(full, &folder, &name);
        SkeletonSprite_LoadFromFileAsync(name.c_str(), folder.c_str(), id);
        return true;
    }
    // The job holds its own copy of the resolved path, so the local buffer may go out of scope.
    auto* job = new FileReadJob{id, full};
    // A -1 from AddNewJob means the job was not queued. CancelFileJob covers jobs that are queued
    // but later dropped.
    if (g_pJobMan != nullptr &&
        g_pJobMan->AddNewJob(&ReadFileJob, &CancelFileJob, reinterpret_cast<int64_t>(job), -1, nullptr, 0, false) != -1)
        return true;
    // No worker to read on: the file is read here.
    ReadFileJob(reinterpret_cast<int64_t>(job));
    return true;
}

int Sprite_Add_Async(const char* path, int frames, int xorig, int yorig, bool prefetch)
{
    if (path == nullptr) return -1;
    // The slot is claimed before checking the path, and each failure path gives it back.
    const int index = Sprite_AppendSlot(nullptr);
    if (frames == 0) frames = 1;
    if (std::strncmp(path, "http://", 7) == 0 || std::strncmp(path, "https://", 8) == 0) {
        auto* request = new SSpriteAsyncRequest(path, index, frames, xorig, yorig, prefetch);
        // Holds the id rather than the request, and is freed by ASYNCFunc_SpriteAddAsyncCleanup.
        auto* holder = static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t), __FILE__, __LINE__, true));
        *holder = request->id;
        g_pTexLoadMan->AddSpriteLoadRequest(request);
        LoadSave::HTTP_Get(path, 0, &ASYNCFunc_SpriteAddAsync, &ASYNCFunc_SpriteAddAsyncCleanup, holder);
        Sprite_EnterName(index);
        // The index is returned at once, and the sprite is filled when the request builds.
        return index;
    }
    // The save area wins over the bundle, so the bundle is read only when the save file is
    // missing.
    const bool inSaveArea = LoadSave::SaveFileExists(path);
    if (!inSaveArea && !LoadSave::BundleFileExists(path)) {
        SpriteLoad_PostResult(path, -1, 0, -3);
        Sprite_GiveBackLastSlot();
        return -1;
    }
    CSprite* sprite = Sprite_Data(index);
    // ".vxs" sprites load synchronously, without a request.
    if (EndsWith(path, ".vxs")) {
        if (!sprite->LoadFromVXSFile(path, xorig, yorig)) {
            SpriteLoad_PostResult(path, -1, 0, -4);
            Sprite_GiveBackLastSlot();
            return -1;
        }
    } else {
        sprite->LoadFromFileAsync(path, frames, xorig, yorig, prefetch, !inSaveArea);
    }
    Sprite_EnterName(index);
    return index;
}

// ---- Feeding the request ----

void SpriteAddAsyncLoadFunc(uint8_t* data, int length, int requestId)
{
    // The lock is held across the decode kickoff, which reads and updates the request.
    TextureLoadLock lock;
    SSpriteAsyncRequest* r = SpriteAsync_Find(requestId);
    if (r == nullptr) {
        MemoryManager::Free(data);
        return;
    }
    // A missing or empty read frees the block and marks the request failed.
    if (data == nullptr || length <= 0) {
        MemoryManager::Free(data);
        r->state = eSLS_SkeletonReadFailed;
        return;
    }
    // The request owns the block from here.
    r->fileData = data;
    r->fileLength = length;
    SpriteAddAsyncKickOffDecompression(r);
}

int ASYNCFunc_SpriteAddAsync(HTTP_REQ_CONTEXT* request, void* idHolder, int* mapOut)
{
    TextureLoadLock lock;
    SSpriteAsyncRequest* r = SpriteAsync_Find(*static_cast<const int32_t*>(idHolder));
    if (r == nullptr) return -1;
    // A download is used only with status 200, data received and the sprite slot still existing.
    if (request->m_HttpStatus == 200 && !request->m_Failed && request->m_pBuffer != nullptr &&
        request->m_Received > 0 && Sprite_Exists(r->sprite)) {
        // Copies the body, because the buffer belongs to the HTTP context.
        auto* copy = static_cast<uint8_t*>(
            MemoryManager::Alloc(static_cast<size_t>(request->m_Received), __FILE__, __LINE__, false));
        std::memcpy(copy, request->m_pBuffer, static_cast<size_t>(request->m_Received));
        r->fileData = copy;
        r->fileLength = request->m_Received;
        *mapOut = -1;
        SpriteAddAsyncKickOffDecompression(r);
    } else {
        // The HTTP status is kept on failure.
        r->httpStatus = request->m_HttpStatus;
        r->state = eSLS_SkeletonReadFailed;
    }
    return -1;
}

void ASYNCFunc_SpriteAddAsyncCleanup(HTTP_REQ_CONTEXT* request)
{
    // Frees the id holder allocated in Sprite_Add_Async.
    MemoryManager::Free(request->m_pUserData);
    request->m_pUserData = nullptr;
}

void SpriteAddAsyncKickOffDecompression(SSpriteAsyncRequest* r)
{
    // Both callers hold TextureLoadLock while this runs.
    const uint8_t* data = r->fileData.load();
    const int length = r->fileLength.load();
    auto starts = [&](const char* magic, int n) {
        return length >= n && std::memcmp(data, magic, static_cast<size_t>(n)) == 0;
    };
    using Reader = bool (*)(const void*, int, ImageReadCallback, uint64_t, int32_t, bool);
    Reader reader = nullptr;
    const char* failure = nullptr;
    // Each magic check first requires at least that many bytes, so a short file never reads past
    // its end.
    if (starts("GIF8", 4)) reader = &ReadGIFFileAsync, failure = "sprite_add_ext() - couldn't decompress GIF\n";
    else if (starts("\x89PNG", 4)) reader = &ReadPNGFileAsync, failure = "sprite_add_ext() - couldn't decompress PNG\n";
    else if (starts("fioq", 4) || starts("2zoq", 4))
        reader = &ReadQOIFFileAsync, failure = "sprite_add_ext() - couldn't decompress QIOF\n";
    else if (starts("\xFF\xD8\xFF", 3))
        reader = &ReadJPEGFileAsync, failure = "sprite_add_ext() - couldn't decompress JPEG\n";
    if (reader == nullptr) {
        r->state = eSLS_SkeletonDecodeFailed;
        return;
    }
    // The worker reads the request's file: the request waits in state 3 until it answers.
    r->state = eSLS_Working3;
    // A reader that cannot start logs its message and ends the request as undecodable.
    if (!reader(data, length, &DecodeCallback, static_cast<uint64_t>(r->id), -1, true)) {
        dbg_csol->Output("%s", failure);
        r->state = eSLS_SkeletonDecodeFailed;
    }
}

void SpriteAddAsyncDecompressAsyncFunc(uint8_t* pixels, int width, int height, int requestId)
{
    int frames = 1;
    {
        TextureLoadLock lock;
        SSpriteAsyncRequest* r = SpriteAsync_Find(requestId);
        if (r == nullptr) {
            MemoryManager::Free(pixels);
            return;
        }
        if (pixels == nullptr || width <= 0 || height <= 0) {
            MemoryManager::Free(pixels);
            r->state = eSLS_SkeletonDecodeFailed;
            return;
        }
        frames = FrameCount(r);
        // A strip of more frames than columns would be frames of no width, as many as asked.
        if (frames > width) {
            dbg_csol->Output("Sprite strip of %d frames is wider than its image (%d pixels)\n", frames, width);
            MemoryManager::Free(pixels);
            r->state = eSLS_SkeletonDecodeFailed;
            return;
        }
    }
    Observe("sprite scan");
    const ScanResult scan = ScanFrames(pixels, width, height, frames);
    TextureLoadLock lock;
    // The request may have been dropped during the scan; then both the pixels and the new entries
    // are freed.
    SSpriteAsyncRequest* r = SpriteAsync_Find(requestId);
    if (r == nullptr) {
        MemoryManager::Free(pixels);
        FreeEntries(scan.entries, frames);
        return;
    }
    r->entries = scan.entries;
    r->boxLeft = scan.box[0];
    r->boxRight = scan.box[1];
    r->boxTop = scan.box[2];
    r->boxBottom = scan.box[3];
    // Pixels are kept only for prefetch. Otherwise the texture decodes from the file.
    if (r->prefetch) {
        r->pixels = pixels;
    } else {
        MemoryManager::Free(pixels);
    }
    r->imageWidth = width;
    r->imageHeight = height;
    // eSLS_Build is set last, after every field, so the main thread never builds from half-stored
    // data.
    r->state = eSLS_Build;
}

// ---- Building ----

bool CSprite::SetupFromRequest(SSpriteAsyncRequest* r)
{
    const char* name = m_pName;
    const int index = m_index;
    // Clear wipes the members, so the name and index are saved and restored around it.
    Clear();
    m_pName = name;
    m_index = index;
    if (r->skeleton != nullptr) {
        // A skeleton needs its page textures fixed up and parsed data present, or setup fails.
        if (!SkeletonSprite_FixupTexturesFromAsyncRequest(r) || !r->skeleton->HasData()) return false;
        m_kind = SPRITE_KIND_SKELETON;
        m_numb = kSkeletonFrameCount;
        m_pSkeletonSprite = r->skeleton;
        // Ownership moves to the sprite, so the request destructor deletes null.
        r->skeleton = nullptr;
        int width = 0, height = 0;
        // Without a size, the width and height stay as Clear left them.
        if (m_pSkeletonSprite->GetSkeletonSpriteSize(&width, &height)) m_width = width, m_height = height;
        m_xorigin = r->xOrigin;
        m_yorigin = r->yOrigin;
        return true;
    }
    m_transparent = false;
    m_smooth = false;
    m_numb = FrameCount(r);
    // The same integer division as ScanFrames, so the frame width matches the entries.
    m_width = r->imageWidth.load() / m_numb;
    m_height = r->imageHeight.load();
    m_bboxmode = 0;
    m_preload = true;
    m_colcheck = SPRITE_COLLISION_BOX;
    m_xorigin = r->xOrigin;
    m_yorigin = r->yOrigin;

    // The texture takes the encoded file and decodes it at first use, unless pixels came along.
    const int texture = GR_Texture_Create_From_File(r->fileData.exchange(nullptr), r->fileLength.exchange(0));
    m_pTextures = static_cast<int32_t*>(MemoryManager::Alloc(sizeof(int32_t), __FILE__, __LINE__, true));
    m_pTextures[0] = texture;
    m_numTextures = 1;
    uint8_t* pixels = r->pixels.exchange(nullptr);
    if (pixels != nullptr) {
        // The pixels are uploaded only when the texture entry exists, and freed either way.
        TextureTableEntry* entry = texture >= 0 ? GR_Texture_Get(texture, true) : nullptr;
        if (entry != nullptr && entry->texture != nullptr)
            Graphics::PrefetchTextureWithData(entry->texture, pixels, r->imageWidth.load(), r->imageHeight.load());
        MemoryManager::Free(pixels);
    }
    m_ppTPE = r->entries.exchange(nullptr);
    // m_numb equals the FrameCount used to allocate the entries.
    m_numLocalTPE = m_numb;
    m_localTPE = true;
    // Every frame entry points at the single texture.
    for (int i = 0; i < m_numb; ++i) m_ppTPE[i]->tp = static_cast<int16_t>(texture);
    ComputeCullRadius();
    // The sprite stores left, top, right, bottom, while the request stores left, right, top,
    // bottom.
    m_bbox[0] = r->boxLeft.load();
    m_bbox[1] = r->boxTop.load();
    m_bbox[2] = r->boxRight.load();
    m_bbox[3] = r->boxBottom.load();
    Sprite_MarkInstancesDirty(index);
    return true;
}
