/*
 * Loads external texture pages, whole texture groups and sprite images through request state
 * machines owned by one TextureLoadManager. A foreground request is driven to its end in a single
 * call and deleted by its caller; a background request is queued and Process, run each frame,
 * advances each queued request by one step, deleting those that return true. Page files are read
 * and decoded on job workers whose callbacks find their request by id under the manager's mutex
 * and hand it the file or pixels. At most one background page reaches the GPU per frame, and
 * Shutdown aborts everything and drains the queues.
 */
#include "gfx/texture_load.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "buffer/load_save.h"
#include "gfx/texture.h"
#include "gfx/texture_group.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "ds/ds_services.h"
#include "image/image_readers.h"
#include "net/async_request.h"
#include "platform/console.h"
#include "platform/job_manager.h"
#include "platform/memory_manager.h"
#include "platform/save_paths.h"

namespace {

// The single manager; g_pTexLoadMan points at it.
TextureLoadManager g_TexLoadMan;

// Separate counters per request kind: worker callbacks look requests up by these ids, so ids of
// one kind must not repeat.
std::atomic<int32_t> g_CurrTextureLoadRequestID{0};
std::atomic<int32_t> g_CurrTextureGroupLoadRequestID{0};
std::atomic<int32_t> g_CurrSpriteLoadRequestID{0};

using Lock = TextureLoadLock;

// Reports a step taken on a worker ("read" or "decode") to the observer, when one is installed.
void Observe(const char* what)
{
    if (g_pTextureLoadWorkObserver != nullptr) g_pTextureLoadWorkObserver(what);
}

// The page file of a request at the path it resolves to in the game's folder; empty when it
// lies outside.
std::string PagePath(const std::string& name)
{
    // A file prefix of "/" means no data file is loaded.
    const std::string folder = sysGetFilePrePend();
    // Without a data file there is no folder that page files could belong to.
    return folder == "/" ? std::string() : TexturePage_ResolvePath(folder, name);
}

// The whole file (a memory-manager block), or null when it is missing, empty or unreadable.
uint8_t* ReadPageFile(const std::string& name, int* length)
{
    *length = 0;
    const std::string path = PagePath(name);
    if (path.empty()) {
        dbg_csol->Output("Texture page file \"%s\" lies outside the game's folder; it is not read\n", name.c_str());
        return nullptr;
    }
    std::error_code error;
    // Missing paths and directories give null without attempting a read.
    if (!std::filesystem::is_regular_file(path, error)) return nullptr;
    uint8_t* data = LoadSave::_ReadFile(path.c_str(), length);
    if (data != nullptr && *length > 0) return data;
    // A zero-length block is still freed, and the length reset to 0.
    VX_MM_FREE(data);
    *length = 0;
    return nullptr;
}

struct PageReadJob {
    int32_t requestId;
    std::string name;
};

// Runs on a job worker and owns the job; the read result goes to TextureLoadRequestAsyncFunc,
// which either stores it in the request or frees it.
void ReadPageJob(int64_t argument)
{
    auto* job = reinterpret_cast<PageReadJob*>(argument);
    Observe("read");
    int length = 0;
    uint8_t* data = ReadPageFile(job->name, &length);
    TextureLoadManager::TextureLoadRequestAsyncFunc(data, length, job->requestId);
    delete job;
}

// A read the job system drops (it is shutting down) ends the request as unreadable.
void CancelPageJob(int64_t argument)
{
    auto* job = reinterpret_cast<PageReadJob*>(argument);
    TextureLoadManager::TextureLoadRequestAsyncFunc(nullptr, 0, job->requestId);
    delete job;
}

// user carries the request id passed to the reader in StartDecode.
void DecodeCallback(uint8_t* pixels, int width, int height, uint64_t user)
{
    TextureLoadManager::TextureDecompressAsyncFunc(pixels, width, height, static_cast<int>(user));
}

// The image kind from the file's first bytes.
int ImageKind(const uint8_t* data, int size)
{
    auto starts = [&](const char* magic, int n) { return size >= n && std::memcmp(data, magic, static_cast<size_t>(n)) == 0; };
    if (starts("GIF8", 4)) return 3;
    if (starts("\x89PNG", 4)) return 1;
    if (starts("fioq", 4) || starts("2zoq", 4)) return 2;
    if (starts("\xFF\xD8\xFF", 3)) return 4;
    return -1;
}

// A page only owns its texture when the texture is not lent, so a page showing the fallback image
// still needs loading.
bool Owns(const TextureTableEntry* entry)
{
    return entry->texture != nullptr && !entry->lent;
}

void MarkFailed(STextureLoadRequest* r)
{
    r->state = eTLS_FileFailed;
}

// exchange clears the pointer as it frees the block, so the destructor cannot free it a second
// time.
void FreeFile(STextureLoadRequest* r)
{
    VX_MM_FREE(r->fileData.exchange(nullptr));
    r->fileSize = 0;
}

void FreePixels(STextureLoadRequest* r)
{
    VX_MM_FREE(r->pixels.exchange(nullptr));
}

// Groups without pages are not refreshed.
void RefreshGroup(const STextureLoadRequest* r)
{
    if (r->entry == nullptr) return;
    const TextureGroupInfo* info = TextureGroupInfo_GetFromIndex(r->entry->groupIndex);
    if (info != nullptr && info->numTextures > 0) TextureGroupInfo_RefreshTextureState(r->entry->groupIndex);
}

// A prefetching request also needs every page's GPU copy ready.
bool GroupLoaded(const TextureGroupInfo* info, bool prefetch)
{
    return info->loaded != 0 && (!prefetch || info->fetched != 0);
}

// The image-loaded event of a sprite request, delivered by the frame's asynchronous stage.
struct SpriteLoadedEvent : HTTP_REQ_CONTEXT {
    // Created already complete, so the asynchronous stage delivers it without any transfer.
    SpriteLoadedEvent(const char* name, int spriteIndex, int httpStatusValue, int statusValue)
        : HTTP_REQ_CONTEXT(name, 0, &Map, nullptr, nullptr, true),
          sprite(spriteIndex), httpStatus(httpStatusValue), status(statusValue)
    {
        m_State = HTTP_STATE_COMPLETE;
    }
    // Builds the event's map with four keys: filename (empty when there is no URL), id,
    // http_status and status.
    static int Map(HTTP_REQ_CONTEXT* request, void*, int* mapOut)
    {
        auto* e = static_cast<SpriteLoadedEvent*>(request);
        *mapOut = CreateDsMap(4, "filename", 0.0, e->m_pURL != nullptr ? e->m_pURL : "", "id",
                              static_cast<double>(e->sprite), nullptr, "http_status", static_cast<double>(e->httpStatus),
                              nullptr, "status", static_cast<double>(e->status), nullptr);
        return kSpriteLoadedEvent;
    }
    int sprite, httpStatus, status;
};

// Deletes every request in the list and empties it.
template <typename T>
void DeleteAll(std::list<T*>& list)
{
    for (T* r : list) delete r;
    list.clear();
}

}  // namespace

TextureLoadManager* g_pTexLoadMan = &g_TexLoadMan;
SpriteLoadHooks g_SpriteLoadHooks;
void (*g_pTextureLoadWorkObserver)(const char* what) = nullptr;

// Each request takes the next id of its kind, starting at 0.
STextureLoadRequest::STextureLoadRequest(int texture, bool prefetchToo)
    : id(g_CurrTextureLoadRequestID++), textureId(texture), prefetch(prefetchToo)
{
}

// A request still holding a file block or decoded pixels frees them when deleted.
STextureLoadRequest::~STextureLoadRequest()
{
    FreeFile(this);
    FreePixels(this);
}

STextureGroupLoadRequest::STextureGroupLoadRequest(int groupIndex, bool prefetchToo)
    : id(g_CurrTextureGroupLoadRequestID++), group(groupIndex), prefetch(prefetchToo)
{
}

// A null file name is stored as an empty string.
SSpriteLoadRequest::SSpriteLoadRequest(const char* fileName, int spriteIndex, int frameCount, int x, int y, int flagBits)
    : id(g_CurrSpriteLoadRequestID++), name(fileName != nullptr ? fileName : ""), sprite(spriteIndex), frames(frameCount),
      xOrigin(x), yOrigin(y), flags(flagBits)
{
}

// A page with a group is named "<directory>/<group>_<index><extension>": group "ui", directory
// "pages", page 3 and extension ".png" give "pages/ui_3.png"; without a group, page 12 is
// "texture_12.vxtex". False when the name does not fit in size, including its terminator.
bool TexturePage_FileName(const TextureTableEntry& entry, char* out, size_t size)
{
    const TextureGroupInfo* group = TextureGroupInfo_GetFromIndex(entry.groupIndex);
    int n = 0;
    if (group == nullptr) {
        n = std::snprintf(out, size, "texture_%d.vxtex", entry.pageNumber);
    } else {
        const char* name = group->name != nullptr ? group->name : "";
        const char* extension = group->extension != nullptr ? group->extension : "";
        if (group->directory != nullptr && group->directory[0] != '\0')
            n = std::snprintf(out, size, "%s/%s_%d%s", group->directory, name, entry.pageIndexInGroup, extension);
        else
            n = std::snprintf(out, size, "%s_%d%s", name, entry.pageIndexInGroup, extension);
    }
    return n >= 0 && static_cast<size_t>(n) < size;
}

// Refuses empty and absolute names, any ".." component and an empty folder; backslashes count as
// separators.
std::string TexturePage_ResolvePath(const std::string& folder, const std::string& name)
{
    namespace fs = std::filesystem;
    std::string relative = name;
    for (char& c : relative)
        if (c == '\\') c = '/';
    if (relative.empty() || relative[0] == '/' || folder.empty()) return {};
    for (const fs::path& part : fs::path(relative))
        if (part == "..") return {};
    std::error_code error;
    // weakly_canonical follows the links of the existing part of the path, so a link inside the
    // folder is judged by where it really leads.
    const fs::path root = fs::weakly_canonical(fs::path(folder), error);
    if (error) return {};
    // Links inside the folder may still point out of it: compare where the path really leads.
    const fs::path target = fs::weakly_canonical(root / relative, error);
    if (error) return {};
    const std::string rootText = root.string();
    const std::string targetText = target.string();
    // The trailing separator keeps "/game2/a" from passing for folder "/game", and the target must
    // be longer than the prefix, so the folder itself is refused.
    const std::string prefix = rootText.ends_with('/') ? rootText : rootText + "/";
    if (targetText.size() <= prefix.size() || targetText.compare(0, prefix.size(), prefix) != 0) return {};
    return targetText;
}

TextureLoadManager::TextureLoadManager() = default;

// Queued requests are deleted without being finished.
TextureLoadManager::~TextureLoadManager()
{
    DeleteAll(m_textureRequests);
    DeleteAll(m_spriteRequests);
    DeleteAll(m_groupRequests);
}

void TextureLoadManager::Init()
{
    m_initialised = true;
}

// ---- Texture requests ----

void TextureLoadManager::StartRead(STextureLoadRequest* r, bool background)
{
    // A name that does not fit in this buffer ends the request as a failed file.
    char name[260];
    if (!TexturePage_FileName(*r->entry, name, sizeof name)) {
        MarkFailed(r);
        return;
    }
    r->fileName = name;
    // The state becomes Reading before the job is queued, because the worker's callback accepts
    // only a request in that state; the callback waits for the mutex this call's caller holds.
    if (background && g_pJobMan != nullptr) {
        r->state = eTLS_Reading;
        auto* job = new PageReadJob{r->id, r->fileName};
        // When the job system refuses the job, it is deleted and the file is read here instead.
        if (g_pJobMan->AddNewJob(&ReadPageJob, &CancelPageJob, reinterpret_cast<int64_t>(job), -1, nullptr, 0, false) != -1)
            return;
        delete job;
    }
    // No worker to read on: the file is read here.
    int length = 0;
    uint8_t* data = ReadPageFile(r->fileName, &length);
    if (data == nullptr) {
        MarkFailed(r);
        return;
    }
    r->fileData = data;
    r->fileSize = length;
    // A background prefetch decodes on a worker next; every other read is decoded later, at the
    // texture's first bind.
    r->state = background && r->prefetch ? eTLS_Decode : eTLS_CreateFromFile;
}

// The state becomes Decoding before the reader starts, for the same reason as in StartRead; an
// unknown kind or a refusing reader falls back to creating the texture straight from the file.
void TextureLoadManager::StartDecode(STextureLoadRequest* r)
{
    const uint8_t* data = r->fileData.load();
    const int size = r->fileSize.load();
    r->kind = ImageKind(data, size);
    using Reader = bool (*)(const void*, int, ImageReadCallback, uint64_t, int32_t, bool);
    Reader reader = nullptr;
    switch (r->kind) {
    case 1: reader = &ReadPNGFileAsync; break;
    case 2: reader = &ReadQOIFFileAsync; break;
    case 3: reader = &ReadGIFFileAsync; break;
    case 4: reader = &ReadJPEGFileAsync; break;
    default: break;
    }
    r->state = eTLS_Decoding;
    if (reader == nullptr || !reader(data, size, &DecodeCallback, static_cast<uint64_t>(r->id), -1, true))
        r->state = eTLS_CreateFromFile;  // decoded at first bind instead
}

// The file block moves into the new texture through exchange, so the request no longer frees it;
// the table entry then takes the texture with the header's size.
void TextureLoadManager::CreateTexture(STextureLoadRequest* r)
{
    const int size = r->fileSize.load();
    rel_csol->Output("Loaded texture - %s - %d(%08x)\n", r->fileName.c_str(), size, static_cast<unsigned>(size));
    ImageInfo info;
    // The texture takes the file block.
    Texture* texture = Graphics::CreateTextureFromFile(r->fileData.exchange(nullptr), size, &info,
                                                       eTextureFormat_A8R8G8B8, false);
    r->fileSize = 0;
    GR_Texture_TakePageTexture(r->textureId, texture, info.width, info.height);
}

// Foreground, it loops until the request ends and returns true. In the background each call takes
// one step, returning true only once the request has ended, which tells Process to delete it.
bool TextureLoadManager::ProcessTextureLoadRequest(STextureLoadRequest* r, bool background)
{
    Lock lock(m_mutex);
    for (;;) {
        const int32_t state = r->state.load();
        // The table may have been emptied since the last step: the entry is looked up again.
        if (state != eTLS_New) r->entry = GR_Texture_Get_NoLoad(r->textureId);
        // One page reaches the GPU a frame: a large group spreads its uploads over frames.
        const bool uploads = state == eTLS_CreateFromFile || state == eTLS_CreateFromPixels || state == eTLS_Upload;
        // m_uploadedThisFrame is reset by Process; an aborted request skips the limit because it
        // uploads nothing. Foreground loads are never limited.
        if (background && uploads && !r->aborted) {
            if (m_uploadedThisFrame) return false;
            m_uploadedThisFrame = true;
        }
        switch (state) {
        // A background request is queued here and advances from the next Process; a foreground one
        // goes on in the same call.
        case eTLS_New:
            r->entry = GR_Texture_Get_NoLoad(r->textureId);
            r->state = r->entry == nullptr ? eTLS_NoTexture : eTLS_Read;
            if (background) {
                m_textureRequests.push_back(r);
                return false;
            }
            break;
        case eTLS_Read:
            // A page that already owns its texture is not read again; a prefetch still uploads it.
            if (r->aborted) r->state = eTLS_Aborted;
            else if (r->entry == nullptr) r->state = eTLS_NoTexture;
            else if (Owns(r->entry)) r->state = r->prefetch ? eTLS_Upload : eTLS_Done;
            else StartRead(r, background);
            break;
        // Only background requests reach these states, so a foreground load never stops here.
        case eTLS_Reading:
        case eTLS_Decoding:
            // A worker's callback moves it on.
            return false;
        // Reached only by background prefetches whose file has been read.
        case eTLS_Decode:
            if (r->aborted) FreeFile(r), r->state = eTLS_Aborted;
            else if (r->entry == nullptr) r->state = eTLS_NoTexture;
            else if (Owns(r->entry)) FreeFile(r), r->state = r->prefetch ? eTLS_Upload : eTLS_Done;
            else if (r->fileData.load() == nullptr) MarkFailed(r);
            else StartDecode(r);
            break;
        case eTLS_CreateFromFile:
            if (r->aborted) FreeFile(r), r->state = eTLS_Aborted;
            else if (r->entry == nullptr) r->state = eTLS_NoTexture;
            else if (Owns(r->entry)) FreeFile(r), r->state = r->prefetch ? eTLS_Upload : eTLS_Done;
            else if (r->fileData.load() == nullptr) MarkFailed(r);
            else {
                CreateTexture(r);
                r->state = r->prefetch ? eTLS_Upload : eTLS_Done;
            }
            break;
        // The texture is created from the file, then the pixels decoded on a worker are uploaded
        // at once, so its first bind does not decode. If the page already owns a texture, no
        // upload follows, even for a prefetch.
        case eTLS_CreateFromPixels:
            if (r->aborted) FreeFile(r), FreePixels(r), r->state = eTLS_Aborted;
            else if (r->entry == nullptr) r->state = eTLS_NoTexture;
            else if (Owns(r->entry)) FreeFile(r), FreePixels(r), r->state = eTLS_Done;
            else if (r->fileData.load() == nullptr) MarkFailed(r);
            else {
                CreateTexture(r);
                if (r->entry->texture != nullptr)
                    Graphics::PrefetchTextureWithData(r->entry->texture, r->pixels.load(), r->width.load(), r->height.load());
                FreePixels(r);
                r->state = eTLS_Done;
            }
            break;
        // Only an owned texture is uploaded; a lent one is left alone.
        case eTLS_Upload:
            if (r->aborted) r->state = eTLS_Aborted;
            else {
                if (r->entry != nullptr && Owns(r->entry)) Graphics::PrefetchTexture(r->entry->texture);
                r->state = eTLS_Done;
            }
            break;
        // Only a failed read marks the entry; a failed decode ends without marking it.
        case eTLS_FileFailed:
            // The next load the page's drawing allows tries again; its group is failed meanwhile.
            if (r->entry != nullptr) r->entry->loadFailed = -1;
            RefreshGroup(r);
            r->state = eTLS_Finished;
            return true;
        // Every ending refreshes the page's group, so its loaded, fetched and failed flags follow
        // the page.
        case eTLS_Done:
        case eTLS_Aborted:
        case eTLS_NoTexture:
        case eTLS_DecodeFailed:
            RefreshGroup(r);
            r->state = eTLS_Finished;
            return true;
        default:
            return true;
        }
        // In the background a step ends the call, unless it reached an ending state.
        const int32_t next = r->state.load();
        // The comparison treats every state numbered below eTLS_Done as unfinished.
        if (background && next < eTLS_Done) return false;
    }
}

// Runs on a worker thread and takes ownership of data in every case. A request that is gone or no
// longer Reading (it was aborted and ended) gets nothing, and the block is freed.
void TextureLoadManager::TextureLoadRequestAsyncFunc(uint8_t* data, int size, int requestId)
{
    TextureLoadManager& m = *g_pTexLoadMan;
    Lock lock(m.m_mutex);
    STextureLoadRequest* r = m.GetTextureLoadRequest(requestId);
    if (r == nullptr || r->state.load() != eTLS_Reading) {
        VX_MM_FREE(data);  // nothing waits for it any more
        return;
    }
    if (data == nullptr || size <= 0) {
        VX_MM_FREE(data);
        r->state.exchange(eTLS_FileFailed);
        return;
    }
    r->fileSize.exchange(size);
    // Any block the request already held is freed as the new one is stored.
    VX_MM_FREE(r->fileData.exchange(data));
    r->state.exchange(r->prefetch ? eTLS_Decode : eTLS_CreateFromFile);
}

// On a null result the file block stays with the request and is freed when it is deleted.
void TextureLoadManager::TextureDecompressAsyncFunc(uint8_t* pixels, int width, int height, int requestId)
{
    Observe("decode");
    TextureLoadManager& m = *g_pTexLoadMan;
    Lock lock(m.m_mutex);
    STextureLoadRequest* r = m.GetTextureLoadRequest(requestId);
    if (r == nullptr || r->state.load() != eTLS_Decoding) {
        VX_MM_FREE(pixels);
        return;
    }
    if (pixels == nullptr) {
        r->state.exchange(eTLS_DecodeFailed);
        return;
    }
    r->width.exchange(width);
    r->height.exchange(height);
    VX_MM_FREE(r->pixels.exchange(pixels));
    r->state.exchange(eTLS_CreateFromPixels);
}

// False, starting nothing, while a matching request is pending: for a prefetch only a pending
// prefetch matches, otherwise any request for the page. A foreground request has ended by the time
// Process returns and is deleted here; a background one now belongs to the queue.
bool TextureLoadManager::LoadTexture(int textureId, bool prefetch, bool background)
{
    Lock lock(m_mutex);
    if (GetTextureLoadRequestInProgress(textureId, prefetch) >= 0) return false;
    auto* r = new STextureLoadRequest(textureId, prefetch);
    ProcessTextureLoadRequest(r, background);
    // Queued in the background; run to its end at once, and ours to delete.
    if (!background) delete r;
    return true;
}

// Loads a missing page in the foreground; true only when the page owns its texture afterwards.
bool TextureLoadManager::LoadPage(int id)
{
    TextureTableEntry* entry = GR_Texture_Get_NoLoad(id);
    if (entry == nullptr) return false;
    if (Owns(entry)) return true;
    LoadTexture(id, false, false);
    return Owns(entry);
}

// ---- Group requests ----

bool TextureLoadManager::ProcessTextureGroupLoadRequest(STextureGroupLoadRequest* r, bool background)
{
    Lock lock(m_mutex);
    for (;;) {
        TextureGroupInfo* info = TextureGroupInfo_GetFromIndex(r->group);
        switch (r->state.load()) {
        case eTGLS_New:
            if (info == nullptr) {
                r->state = eTGLS_NoGroup;
                break;
            }
            // Page ids outside the texture table are skipped.
            for (int i = 0; i < info->numTextures; ++i) {
                const int page = info->textureIDs[i];
                if (page >= 0 && page < tex_numb) LoadTexture(page, r->prefetch, background);
            }
            r->state = eTGLS_Waiting;
            if (background) {
                m_groupRequests.push_back(r);
                return false;
            }
            break;
        case eTGLS_Waiting:
            if (r->aborted) r->state = eTGLS_Aborted;
            else if (info == nullptr) r->state = eTGLS_NoGroup;
            else if (info->failed) r->state = eTGLS_Failed;
            else if (!GroupLoaded(info, r->prefetch)) {
                // In the background the group waits for later frames; its pages advance in the
                // same Process.
                if (background) return false;
                // At once, every page request has ended: pages still missing will not come.
                TextureGroupInfo_RefreshTextureState(r->group);
                if (GroupLoaded(info, r->prefetch)) break;
                // In the foreground the loop refreshes and retries until kMaxGroupWaits attempts
                // have passed, then gives up.
                if (info->failed || ++r->waits >= kMaxGroupWaits) {
                    dbg_csol->Output("TextureLoadManager: texture group %s did not load; a page has no texture\n",
                                     info->name != nullptr ? info->name : "");
                    r->state = eTGLS_Failed;
                }
                break;
            } else r->state = eTGLS_Complete;
            break;
        case eTGLS_Complete:
        case eTGLS_Aborted:
            // An aborted group also reports success.
            r->result = true;
            r->state = eTGLS_Finished;
            return true;
        case eTGLS_NoGroup:
        case eTGLS_Failed:
            r->result = false;
            r->state = eTGLS_Finished;
            return true;
        default:
            return true;
        }
        if (background && r->state.load() < eTGLS_Complete) return false;
    }
}

// False when the group is unknown, already loaded (fetched too, for a prefetch), already
// requested, or queued in the background; a foreground load returns whether the group is loaded
// afterwards.
bool TextureLoadManager::LoadGroup(int index, bool prefetch, bool background)
{
    const TextureGroupInfo* info = TextureGroupInfo_GetFromIndex(index);
    if (info == nullptr) {
        dbg_csol->Output("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", index);
        return false;
    }
    if (GroupLoaded(info, prefetch)) return false;
    Lock lock(m_mutex);
    if (GetTextureGroupLoadRequestInProgress(index, prefetch) >= 0) return false;
    auto* r = new STextureGroupLoadRequest(index, prefetch);
    ProcessTextureGroupLoadRequest(r, background);
    if (background) return false;
    delete r;
    return GroupLoaded(info, prefetch);
}

bool TextureLoadManager::LoadGroup(const char* name, bool prefetch, bool background)
{
    int index = -1;
    if (TextureGroupInfo_Find(name, &index) == nullptr) {
        dbg_csol->Output("TextureLoadManager::LoadGroup(): Texture group %s not found\n", name != nullptr ? name : "");
        return false;
    }
    return LoadGroup(index, prefetch, background);
}

// Only groups with external page files can be unloaded. Pending group and page requests are
// aborted first, so none can give a page a texture again after it is freed; the refresh then
// clears loaded and fetched.
bool TextureLoadManager::UnloadGroup(int index)
{
    TextureGroupInfo* info = TextureGroupInfo_GetFromIndex(index);
    if (info == nullptr) {
        dbg_csol->Output("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", index);
        return false;
    }
    if (info->loadMode == 0) {
        dbg_csol->Output("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
                         info->name != nullptr ? info->name : "");
        return false;
    }
    AbortTextureGroupLoadRequests(index, true);
    Graphics::Flush();
    for (int i = 0; i < info->numTextures; ++i)
        if (GR_Texture_Get_NoLoad(info->textureIDs[i]) != nullptr) GR_Texture_Free(info->textureIDs[i]);
    TextureGroupInfo_RefreshTextureState(index);
    return true;
}

bool TextureLoadManager::UnloadGroup(const char* name)
{
    int index = -1;
    if (TextureGroupInfo_Find(name, &index) == nullptr) {
        dbg_csol->Output("TextureLoadManager::UnloadGroup(): Texture group %s not found\n", name != nullptr ? name : "");
        return false;
    }
    return UnloadGroup(index);
}

// ---- Sprite requests ----

void TextureLoadManager::Post(SSpriteLoadRequest* r, int status)
{
    if (g_SpriteLoadHooks.post != nullptr) {
        g_SpriteLoadHooks.post(r, status);
        return;
    }
    SpriteLoad_PostResult(r->name.c_str(), r->sprite, r->httpStatus.load(), status);
}

// The event is not kept: the asynchronous event queue owns it.
void SpriteLoad_PostResult(const char* name, int sprite, int httpStatus, int status)
{
    new SpriteLoadedEvent(name != nullptr ? name : "", sprite, httpStatus, status);  // the queue owns it
}

// Whether the sprite still exists is asked again at every step, before the state is examined.
bool TextureLoadManager::ProcessSpriteLoadRequest(SSpriteLoadRequest* r, bool background)
{
    Lock lock(m_mutex);
    for (;;) {
        const int32_t state = r->state.load();
        const bool spriteGone = g_SpriteLoadHooks.spriteExists == nullptr || !g_SpriteLoadHooks.spriteExists(r->sprite);
        switch (state) {
        case eSLS_New:
            r->state = eSLS_Working1;
            if (background) {
                m_spriteRequests.push_back(r);
                return false;
            }
            break;
        case eSLS_Working3:
        case eSLS_Working5:
            // A worker is decoding from the request's own blocks: it ends only once the worker is done.
            return false;
        // Reads and downloads move the request on; it only ends here early through an abort or a
        // cancel.
        case eSLS_Working1:
            // Reads and downloads look the request up by id, so it may end while they run.
            if (r->aborted) r->state = eSLS_Aborted;
            else if (r->cancelled) r->state = eSLS_Cancelled;
            else return false;
            break;
        case eSLS_SkeletonRead:
        case eSLS_SkeletonDecode: {
            auto step = state == eSLS_SkeletonRead ? g_SpriteLoadHooks.readSkeletonTextures
                                                    : g_SpriteLoadHooks.decodeSkeletonTextures;
            if (r->aborted) r->state = eSLS_Aborted;
            else if (r->cancelled) r->state = eSLS_Cancelled;
            else if (step == nullptr) r->state = eSLS_NoSkeleton;
            else if (const int32_t next = step(r); next >= 0) r->state = next;
            break;
        }
        case eSLS_Build:
            if (r->aborted) r->state = eSLS_Aborted;
            else if (r->cancelled) r->state = eSLS_Cancelled;
            else if (spriteGone) r->state = eSLS_NoSkeleton;
            else r->state = g_SpriteLoadHooks.setupFromRequest != nullptr && g_SpriteLoadHooks.setupFromRequest(r)
                                ? eSLS_Succeeded
                                : eSLS_BuildFailed;
            break;
        case eSLS_Succeeded:
            Post(r, 0);
            // Only a successful request is marked as handed to its sprite.
            r->handedToSprite = true;
            r->state = eSLS_Finished;
            return true;
        case eSLS_Cancelled:
            Post(r, -2);
            r->state = eSLS_Finished;
            return true;
        case eSLS_Aborted:
        case eSLS_Posted:
            r->state = eSLS_Finished;
            return true;
        case eSLS_NoSkeleton:
        case eSLS_SkeletonReadFailed:
        case eSLS_SkeletonDecodeFailed:
        case eSLS_BuildFailed:
            // A deleted sprite whose worker failed afterwards still reports the deletion, once.
            if (!r->aborted) Post(r, r->cancelled ? -2 : -3 - (state - eSLS_NoSkeleton));
            r->state = eSLS_Finished;
            return true;
        default:
            return true;
        }
        // As for texture requests, states numbered below eSLS_Succeeded count as unfinished.
        if (background && r->state.load() < eSLS_Succeeded) return false;
    }
}

// Sprite requests always run in the background; the manager owns the request and deletes it once
// it ends.
void TextureLoadManager::AddSpriteLoadRequest(SSpriteLoadRequest* request)
{
    if (request == nullptr) return;
    ProcessSpriteLoadRequest(request, true);
}

// ---- Processing ----

void TextureLoadManager::Process()
{
    Lock lock(m_mutex);
    m_uploadedThisFrame = false;
    auto walk = [this](auto& list, auto step) {
        for (auto it = list.begin(); it != list.end();) {
            auto* r = *it;
            // step is a member-function pointer, called on this manager for each request.
            if ((this->*step)(r, true)) {
                it = list.erase(it);
                delete r;
            } else {
                ++it;
            }
        }
    };
    walk(m_textureRequests, &TextureLoadManager::ProcessTextureLoadRequest);
    walk(m_spriteRequests, &TextureLoadManager::ProcessSpriteLoadRequest);
    walk(m_groupRequests, &TextureLoadManager::ProcessTextureGroupLoadRequest);
}

// Aborts texture and group requests and marks sprite requests aborted, then runs Process until
// every queue is empty, waiting at most five seconds.
void TextureLoadManager::Shutdown()
{
    AbortAllRequests();
    {
        Lock lock(m_mutex);
        for (SSpriteLoadRequest* r : m_spriteRequests) r->aborted = true;
    }
    // Requests waiting on a worker end once its callback came. A worker that never answers does
    // not hold the program up for long: its late callback finds no request and frees what it made.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        Process();
        Lock lock(m_mutex);
        if (m_textureRequests.empty() && m_spriteRequests.empty() && m_groupRequests.empty()) return;
        if (std::chrono::steady_clock::now() > giveUp) {
            // A decode still running reads its file: that block stays (leaked) rather than freed.
            for (STextureLoadRequest* r : m_textureRequests)
                if (r->state.load() == eTLS_Decoding) r->fileData.store(nullptr);
            DeleteAll(m_textureRequests);
            DeleteAll(m_spriteRequests);
            DeleteAll(m_groupRequests);
            return;
        }
        // The mutex is released while sleeping so that worker callbacks can take it and end their
        // requests; it is taken again before the loop's lock is destroyed.
        m_mutex.Unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        m_mutex.Lock();
    }
}

// Drains every request, then restores the loading defaults.
void TextureLoadManager::Reset()
{
    Shutdown();
    m_implicitLoading = true;
    m_debug = false;
    m_asynchronous = true;
    m_placeholderSprite = -1;
}

// ---- Aborting and lookups ----

void TextureLoadManager::AbortTextureLoadRequest(STextureLoadRequest* r, bool withGroup)
{
    Lock lock(m_mutex);
    r->aborted = true;
    const TextureTableEntry* entry = GR_Texture_Get_NoLoad(r->textureId);
    if (withGroup && entry != nullptr && entry->groupIndex >= 0)
        for (STextureGroupLoadRequest* g : m_groupRequests)
            if (g->group == entry->groupIndex) g->aborted = true;
}

void TextureLoadManager::AbortTextureLoadRequests(int textureId, bool withGroup)
{
    Lock lock(m_mutex);
    for (STextureLoadRequest* r : m_textureRequests)
        if (r->textureId == textureId) AbortTextureLoadRequest(r, withGroup);
}

// With withTextures, the page requests of every page in the group are aborted too.
void TextureLoadManager::AbortTextureGroupLoadRequest(STextureGroupLoadRequest* r, bool withTextures)
{
    Lock lock(m_mutex);
    r->aborted = true;
    const TextureGroupInfo* info = TextureGroupInfo_GetFromIndex(r->group);
    if (!withTextures || info == nullptr) return;
    for (int i = 0; i < info->numTextures; ++i)
        for (STextureLoadRequest* t : m_textureRequests)
            if (t->textureId == info->textureIDs[i]) t->aborted = true;
}

void TextureLoadManager::AbortTextureGroupLoadRequests(int group, bool withTextures)
{
    Lock lock(m_mutex);
    for (STextureGroupLoadRequest* r : m_groupRequests)
        if (r->group == group) AbortTextureGroupLoadRequest(r, withTextures);
}

// Abort ends a sprite request without posting a result; cancel posts -2.
void TextureLoadManager::AbortSpriteLoadRequest(SSpriteLoadRequest* r)
{
    Lock lock(m_mutex);
    r->aborted = true;
}

void TextureLoadManager::AbortSpriteLoadRequests(int sprite)
{
    Lock lock(m_mutex);
    for (SSpriteLoadRequest* r : m_spriteRequests)
        if (r->sprite == sprite) r->aborted = true;
}

void TextureLoadManager::CancelSpriteLoadRequest(SSpriteLoadRequest* r)
{
    Lock lock(m_mutex);
    r->cancelled = true;
}

void TextureLoadManager::CancelSpriteLoadRequests(int sprite)
{
    Lock lock(m_mutex);
    for (SSpriteLoadRequest* r : m_spriteRequests)
        if (r->sprite == sprite) r->cancelled = true;
}

// Sprite requests are not included; Shutdown marks them itself.
void TextureLoadManager::AbortAllRequests()
{
    Lock lock(m_mutex);
    for (STextureLoadRequest* r : m_textureRequests) AbortTextureLoadRequest(r, true);
    for (STextureGroupLoadRequest* r : m_groupRequests) AbortTextureGroupLoadRequest(r, true);
}

// Only queued background requests are found; a foreground request is never in the list.
STextureLoadRequest* TextureLoadManager::GetTextureLoadRequest(int requestId)
{
    Lock lock(m_mutex);
    for (STextureLoadRequest* r : m_textureRequests)
        if (r->id == requestId) return r;
    return nullptr;
}

STextureGroupLoadRequest* TextureLoadManager::GetTextureGroupLoadRequest(int requestId)
{
    Lock lock(m_mutex);
    for (STextureGroupLoadRequest* r : m_groupRequests)
        if (r->id == requestId) return r;
    return nullptr;
}

SSpriteLoadRequest* TextureLoadManager::GetSpriteLoadRequest(int requestId)
{
    Lock lock(m_mutex);
    for (SSpriteLoadRequest* r : m_spriteRequests)
        if (r->id == requestId) return r;
    return nullptr;
}

// With prefetchOnly only prefetching requests match; the id of the first match, or -1.
int TextureLoadManager::GetTextureLoadRequestInProgress(int textureId, bool prefetchOnly)
{
    Lock lock(m_mutex);
    for (STextureLoadRequest* r : m_textureRequests)
        if (r->textureId == textureId && (!prefetchOnly || r->prefetch)) return r->id;
    return -1;
}

int TextureLoadManager::GetTextureGroupLoadRequestInProgress(int group, bool prefetchOnly)
{
    Lock lock(m_mutex);
    for (STextureGroupLoadRequest* r : m_groupRequests)
        if (r->group == group && (!prefetchOnly || r->prefetch)) return r->id;
    return -1;
}

int TextureLoadManager::GetSpriteLoadRequestInProgress(int sprite)
{
    Lock lock(m_mutex);
    for (SSpriteLoadRequest* r : m_spriteRequests)
        if (r->sprite == sprite) return r->id;
    return -1;
}

int TextureLoadManager::TextureRequestCount()
{
    Lock lock(m_mutex);
    return static_cast<int>(m_textureRequests.size());
}

int TextureLoadManager::GroupRequestCount()
{
    Lock lock(m_mutex);
    return static_cast<int>(m_groupRequests.size());
}

int TextureLoadManager::SpriteRequestCount()
{
    Lock lock(m_mutex);
    return static_cast<int>(m_spriteRequests.size());
}
