// Sprites added without blocking the frame: the file is read or downloaded, decoded and scanned for
// each frame's visible pixels on job workers, and the sprite is built on the main thread when the
// texture load manager next steps the request. The script learns the outcome from asynchronous
// event 60. A ".json" file is a skeleton whose atlas and pages load the same way.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "gfx/texture_load.h"

class CSkeletonSprite;
struct HTTP_REQ_CONTEXT;
struct VXTPageEntry;
struct spAtlasPage;

// One atlas page of a skeleton loaded in the background: its file and, with prefetch, its pixels.
struct SSkeletonAsyncPage {
    std::string path;
    spAtlasPage* page = nullptr;
    uint8_t* data = nullptr;
    int32_t size = 0;
    uint8_t* pixels = nullptr;
    int32_t width = 0, height = 0;
};

// The pages an atlas parsed on a worker names; the atlas points at it until the textures are made
// on the main thread.
struct SSkeletonAsyncPages {
    std::vector<SSkeletonAsyncPage> pages;
    ~SSkeletonAsyncPages();
};

struct SSpriteAsyncRequest : SSpriteLoadRequest {
    SSpriteAsyncRequest(const char* name, int sprite, int frames, int xOrigin, int yOrigin, bool prefetch);
    ~SSpriteAsyncRequest() override;

    bool prefetch;
    // Stored by workers (under the manager's lock) while the main thread polls.
    std::atomic<uint8_t*> fileData{nullptr};
    std::atomic<int32_t> fileLength{0};
    std::atomic<uint8_t*> pixels{nullptr};  // kept only with prefetch
    std::atomic<int32_t> imageWidth{0}, imageHeight{0};
    std::atomic<VXTPageEntry**> entries{nullptr};  // one per frame
    std::atomic<float> boxLeft{0}, boxRight{0}, boxTop{0}, boxBottom{0};
    // A skeleton: made empty on the main thread, filled by the worker that parses its texts.
    CSkeletonSprite* skeleton = nullptr;
    std::string folder, skeletonName;
    SSkeletonAsyncPages* pages = nullptr;
};

// The request with that id, under the manager's lock (which the caller holds), or null.
SSpriteAsyncRequest* SpriteAsync_Find(int requestId);

// Installs the manager's hooks into the sprite floor; idempotent.
void SpriteAsync_InstallHooks();

// A file or an "http://" / "https://" URL into a new slot loaded in the background: the index at
// once, or -1 (event 60 with "id" -1 raised at once) for a null path or a file found nowhere.
int Sprite_Add_Async(const char* path, int frames, int xorig, int yorig, bool prefetch);

// Completion of a file read: the block (owned from now) and its length.
void SpriteAddAsyncLoadFunc(uint8_t* data, int length, int requestId);
// Completion of a download; -1 always (the manager raises the event).
int ASYNCFunc_SpriteAddAsync(HTTP_REQ_CONTEXT* request, void* idHolder, int* mapOut);
void ASYNCFunc_SpriteAddAsyncCleanup(HTTP_REQ_CONTEXT* request);
// Starts the decode job by the file's first bytes; state 14 when none fits or it cannot start.
void SpriteAddAsyncKickOffDecompression(SSpriteAsyncRequest* request);
// Decode completion on the worker: scans each frame for visible pixels and makes its entry.
void SpriteAddAsyncDecompressAsyncFunc(uint8_t* pixels, int width, int height, int requestId);

// Skeleton loads (skeleton/skeleton_async.cpp).
// Reads "<folder><name>.atlas" and ".json" and parses them on a worker; false without the request.
bool SkeletonSprite_LoadFromFileAsync(const char* name, const char* folder, int requestId);
// States 2 and 4 of the request: page files read, then decoded, on workers; the next state.
int32_t SkeletonSprite_ReadTextures(SSpriteLoadRequest* request);
int32_t SkeletonSprite_DecodeTextures(SSpriteLoadRequest* request);
// Main thread: the recorded pages become textures; false when the request holds no such atlas.
bool SkeletonSprite_FixupTexturesFromAsyncRequest(SSpriteAsyncRequest* request);
