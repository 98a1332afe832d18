// Skeleton sprites loaded in the background: the atlas and JSON texts are read and parsed on a
// worker (the atlas only records its pages), the page files are read and, with prefetch, decoded
// on workers, and the page textures are made on the main thread when the sprite is built. Each
// worker finds its request by id under the manager's lock and frees what it made when it is gone.
#include <cstring>
#include <string>
#include <vector>
#include "buffer/load_save.h"
#include "gfx/texture_table.h"
#include "platform/console.h"
#include "platform/job_manager.h"
#include "platform/memory_manager.h"
#include "sprite/skeleton/skeleton_sprite.h"
#include "sprite/sprite_async.h"

namespace {

constexpr int kRgba8 = 6;

void Observe(const char* what)
{
    if (g_pTextureLoadWorkObserver != nullptr) g_pTextureLoadWorkObserver(what);
}

// Queues the job on a worker, or runs it here when there is none to take it.
void RunOnWorker(JobFunc job, int requestId)
{
    if (g_pJobMan != nullptr && g_pJobMan->AddNewJob(job, job, requestId, -1, nullptr, 0, false) != -1) return;
    job(requestId);
}

bool QueueOnWorker(JobFunc job, int requestId)
{
    return g_pJobMan != nullptr && g_pJobMan->AddNewJob(job, job, requestId, -1, nullptr, 0, false) != -1;
}

std::string ReadText(const std::string& path)
{
    int length = 0;
    uint8_t* data = LoadSave::_ReadFile(path.c_str(), &length);
    std::string text = data != nullptr && length > 0 ? std::string(reinterpret_cast<const char*>(data), length) : "";
    MemoryManager::Free(data);
    return text;
}

void SetState(int requestId, int32_t state)
{
    TextureLoadLock lock;
    if (SSpriteAsyncRequest* r = SpriteAsync_Find(requestId)) r->state = state;
}

// What a worker parsed, before it is handed to the request.
struct Parsed {
    spAtlas* atlas = nullptr;
    spSkeletonJson* json = nullptr;
    spSkeletonData* data = nullptr;
    SSkeletonAsyncPages* pages = nullptr;

    void Dispose()
    {
        spSkeletonData_dispose(data);
        spSkeletonJson_dispose(json);
        spAtlas_dispose(atlas);
        delete pages;
    }
};

void SkeletonLoadCheckCompleteFunc(int64_t argument)
{
    const int id = static_cast<int>(argument);
    Observe("skeleton parse");
    std::string base;
    std::string folder;
    {
        TextureLoadLock lock;
        SSpriteAsyncRequest* r = SpriteAsync_Find(id);
        if (r == nullptr) return;
        if (r->skeleton == nullptr) {
            r->state = eSLS_NoSkeleton;
            return;
        }
        folder = r->folder;
        base = folder + r->skeletonName;
    }
    const std::string atlasText = ReadText(base + ".atlas");
    const std::string jsonText = ReadText(base + ".json");
    // A file that is not there never arrives: the request ends rather than waiting on it.
    if (atlasText.empty() || jsonText.empty()) {
        dbg_csol->Output("Error: skeleton file %s%s not found\n", base.c_str(), atlasText.empty() ? ".atlas" : ".json");
        SetState(id, eSLS_SkeletonReadFailed);
        return;
    }
    Parsed parsed;
    parsed.pages = new SSkeletonAsyncPages;
    parsed.atlas = spAtlas_create(atlasText.data(), static_cast<int>(atlasText.size()), folder.c_str(), parsed.pages);
    if (parsed.atlas != nullptr) {
        parsed.json = spSkeletonJson_create(parsed.atlas);
        parsed.data = spSkeletonJson_readSkeletonData(parsed.json, jsonText.c_str());
        if (parsed.data == nullptr) dbg_csol->Output("Error: %s\n", parsed.json->error.c_str());
    } else {
        dbg_csol->Output("Error: %s\n", "the atlas could not be read");
    }
    TextureLoadLock lock;
    SSpriteAsyncRequest* r = SpriteAsync_Find(id);
    if (r == nullptr || r->skeleton == nullptr || parsed.data == nullptr) {
        if (r != nullptr) r->state = r->skeleton == nullptr ? eSLS_NoSkeleton : eSLS_SkeletonReadFailed;
        parsed.Dispose();
        return;
    }
    r->skeleton->m_pAtlas = parsed.atlas;
    r->skeleton->m_pJson = parsed.json;
    r->skeleton->m_pSkeletonData = parsed.data;
    r->pages = parsed.pages;
    r->state = eSLS_SkeletonRead;
}

// The request waits in state 3 while this runs, so its page list stays as it is.
void SkeletonLoadTextureFilesFunc(int64_t argument)
{
    const int id = static_cast<int>(argument);
    Observe("skeleton read");
    SSkeletonAsyncPages* pages = nullptr;
    bool prefetch = false;
    {
        TextureLoadLock lock;
        SSpriteAsyncRequest* r = SpriteAsync_Find(id);
        if (r == nullptr) return;
        pages = r->pages;
        prefetch = r->prefetch;
    }
    for (SSkeletonAsyncPage& p : pages->pages) {
        int length = 0;
        uint8_t* data = LoadSave::_ReadFile(p.path.c_str(), &length);
        if (data != nullptr && length > 0) {
            p.data = data;
            p.size = length;
        } else {
            MemoryManager::Free(data);
        }
    }
    SetState(id, prefetch ? eSLS_SkeletonDecode : eSLS_Build);
}

// The request waits in state 5 while this runs.
void SkeletonTextureDecompressionFunc(int64_t argument)
{
    const int id = static_cast<int>(argument);
    Observe("skeleton decode");
    SSkeletonAsyncPages* pages = nullptr;
    {
        TextureLoadLock lock;
        SSpriteAsyncRequest* r = SpriteAsync_Find(id);
        if (r == nullptr) return;
        pages = r->pages;
    }
    for (SSkeletonAsyncPage& p : pages->pages)
        if (p.data != nullptr) p.pixels = SkeletonSprite_DecodePageImage(p.data, p.size, &p.width, &p.height);
    SetState(id, eSLS_Build);
}

}  // namespace

bool SkeletonSprite_LoadFromFileAsync(const char* name, const char* folder, int requestId)
{
    {
        TextureLoadLock lock;
        SSpriteAsyncRequest* r = SpriteAsync_Find(requestId);
        if (r == nullptr) return false;
        r->folder = folder != nullptr ? folder : "";
        r->skeletonName = name != nullptr ? name : "";
    }
    RunOnWorker(&SkeletonLoadCheckCompleteFunc, requestId);
    return true;
}

int32_t SkeletonSprite_ReadTextures(SSpriteLoadRequest* request)
{
    auto* r = static_cast<SSpriteAsyncRequest*>(request);
    if (r->skeleton == nullptr || r->pages == nullptr || r->pages->pages.empty()) return eSLS_NoSkeleton;
    // Set before the job may answer, which moves the state on itself.
    r->state = eSLS_Working3;
    return QueueOnWorker(&SkeletonLoadTextureFilesFunc, r->id) ? -1 : eSLS_SkeletonReadFailed;
}

int32_t SkeletonSprite_DecodeTextures(SSpriteLoadRequest* request)
{
    auto* r = static_cast<SSpriteAsyncRequest*>(request);
    if (r->skeleton == nullptr || r->pages == nullptr) return eSLS_NoSkeleton;
    r->state = eSLS_Working5;
    return QueueOnWorker(&SkeletonTextureDecompressionFunc, r->id) ? -1 : eSLS_SkeletonDecodeFailed;
}

bool SkeletonSprite_FixupTexturesFromAsyncRequest(SSpriteAsyncRequest* r)
{
    if (r->skeleton == nullptr || r->pages == nullptr || r->skeleton->m_pAtlas == nullptr ||
        r->skeleton->m_pAtlas->rendererObject != r->pages)
        return false;
    for (SSkeletonAsyncPage& p : r->pages->pages) {
        if (p.data == nullptr || p.page == nullptr) continue;
        int id = -1;
        if (p.pixels == nullptr && p.size >= 4 && std::memcmp(p.data, "RAW ", 4) == 0)
            p.pixels = SkeletonSprite_DecodePageImage(p.data, p.size, &p.width, &p.height);
        if (p.pixels != nullptr) {
            id = GR_Texture_Create_And_Fill(p.width, p.height, p.pixels, p.width * p.height * 4, kRgba8);
            p.page->width = p.width;
            p.page->height = p.height;
        } else {
            // The texture takes the file and decodes it at first use.
            id = GR_Texture_Create_From_File(p.data, p.size);
            p.data = nullptr;
        }
        auto* texture = new SSpinePageTexture;
        texture->textureId = id;
        p.page->rendererObject = texture;
    }
    r->skeleton->m_pAtlas->rendererObject = nullptr;
    return true;
}
