/*
 * Reads a line-based atlas text into singly linked lists of pages and regions, kept in file order,
 * and gives each region a UV rectangle from its page's size. Any bad line discards the whole
 * atlas, and the reason goes to ReportSpineError, which keeps the last message and a running
 * count. Page textures come from two global hooks: the create hook runs as each page is read and
 * the dispose hook as the atlas is freed, so spSetPageHooks must come before spAtlas_create for
 * pages to get textures. Small colour setters and a clamp also live here.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include "platform/console.h"
#include "sprite/skeleton/runtime.h"

// The latest reported message, cut to kSpineErrorCapacity - 1 characters plus the terminator.
char g_lastSpineError[kSpineErrorCapacity];
int g_totalSpineErrors = 0;

void ReportSpineError(const char* message)
{
    // A null message is reported and counted as an empty one.
    if (message == nullptr) message = "";
    if (dbg_csol != nullptr) dbg_csol->Output("Spine Error:%s\n", message);
    // Long messages are cut rather than overrunning the last-error text.
    std::snprintf(g_lastSpineError, sizeof(g_lastSpineError), "%s", message);
    // Counts every report, including those printed nowhere because no console exists.
    ++g_totalSpineErrors;
}

void spColor_setFromFloats(spColor* c, float r, float g, float b, float a) { *c = spColor{r, g, b, a}; }
void spColor_setFromColor(spColor* c, const spColor* other) { *c = *other; }
void spColor_clamp(spColor* c)
{
    // Each channel is forced into [0, 1], e.g. r = 1.5 becomes 1 and a = -0.2 becomes 0.
    for (float* v : {&c->r, &c->g, &c->b, &c->a}) *v = std::clamp(*v, 0.0f, 1.0f);
}

namespace {

// Null until spSetPageHooks is called; with a null create hook, pages are read but given no
// texture.
spCreateTextureHook g_createTexture = nullptr;
spDisposeTextureHook g_disposeTexture = nullptr;

// Atlas texts come from data files and mods: counts and sizes are kept to what a texture can be.
constexpr int kMaxPageSize = 1 << 16;

// Each number is read as a long long so that values beyond int fail the range check rather than
// being cut by the cast; the bound is ±65536. On false, out may already hold some of the values.
bool ReadInts(std::istringstream& in, int* out, int n)
{
    for (int i = 0; i < n; ++i) {
        long long v;
        if (!(in >> v) || v < -kMaxPageSize || v > kMaxPageSize) return false;
        out[i] = static_cast<int>(v);
    }
    return true;
}

// Frees the partly built atlas, calling the dispose hook on every page read so far, and returns
// null so a parse step can end with return Fail(...).
spAtlas* Fail(spAtlas* atlas, int line, const char* what)
{
    char message[160];
    std::snprintf(message, sizeof(message), "atlas line %d: %s", line, what);
    ReportSpineError(message);
    spAtlas_dispose(atlas);
    return nullptr;
}

}  // namespace

// Hooks are global, so an atlas is disposed with whatever dispose hook is set at that moment, not
// the one set when it was read.
void spSetPageHooks(spCreateTextureHook create, spDisposeTextureHook dispose)
{
    g_createTexture = create;
    g_disposeTexture = dispose;
}

spCreateTextureHook spGetCreateTextureHook() { return g_createTexture; }

// A null name becomes empty; the page is not linked into the atlas, so the caller must link it.
spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name)
{
    auto* page = new spAtlasPage;
    page->atlas = atlas;
    page->name = name != nullptr ? name : "";
    return page;
}

spAtlasRegion* spAtlasRegion_create() { return new spAtlasRegion; }
void spAtlasRegion_dispose(spAtlasRegion* region) { delete region; }

// Entries are "page file width height" and "region name x y width height rotate offsetX offsetY
// originalWidth originalHeight"; each region belongs to the latest page, and tokens after these
// are ignored. Null text or a negative length returns null without a report.
spAtlas* spAtlas_create(const char* text, int length, const char* folder, void* rendererObject)
{
    if (text == nullptr || length < 0) return nullptr;
    auto* atlas = new spAtlas;
    atlas->rendererObject = rendererObject;
    // The text need not be null-terminated: exactly length bytes are copied.
    std::istringstream lines(std::string(text, static_cast<size_t>(length)));
    std::string line;
    spAtlasPage* lastPage = nullptr;
    spAtlasRegion* lastRegion = nullptr;
    int number = 0;
    while (std::getline(lines, line)) {
        // Counts skipped lines too, so reported numbers match the text's own lines.
        ++number;
        std::istringstream in(line);
        std::string word;
        // Blank lines and lines whose first word starts with '#' are skipped; word is non-empty
        // here, so word[0] is safe.
        if (!(in >> word) || word[0] == '#') continue;
        if (word == "page") {
            std::string file;
            int size[2];
            if (!(in >> file) || !ReadInts(in, size, 2) || size[0] <= 0 || size[1] <= 0)
                return Fail(atlas, number, "page needs a file name, a width and a height");
            spAtlasPage* page = spAtlasPage_create(atlas, file.c_str());
            page->width = size[0];
            page->height = size[1];
            (lastPage != nullptr ? lastPage->next : atlas->pages) = page;
            lastPage = page;
            // The folder is prefixed with no separator, e.g. "art/" + "hero.png" gives
            // "art/hero.png". The path string lives only until the hook returns.
            if (g_createTexture != nullptr) g_createTexture(page, (std::string(folder != nullptr ? folder : "") + file).c_str());
        } else if (word == "region") {
            if (lastPage == nullptr) return Fail(atlas, number, "region before any page");
            std::string name;
            int v[9];
            // v holds x, y, width, height, rotate (0 or 1), the two offsets and the original width
            // and height, in that order.
            if (!(in >> name) || !ReadInts(in, v, 9) || v[2] < 0 || v[3] < 0 || (v[4] != 0 && v[4] != 1) || v[7] < 0 ||
                v[8] < 0)
                return Fail(atlas, number, "region needs a name, x, y, width, height, rotate, offsets and original size");
            spAtlasRegion* r = spAtlasRegion_create();
            r->name = name;
            r->page = lastPage;
            r->x = v[0];
            r->y = v[1];
            r->width = v[2];
            r->height = v[3];
            r->rotate = v[4] == 1;
            r->offsetX = static_cast<float>(v[5]);
            r->offsetY = static_cast<float>(v[6]);
            // An original size of 0 falls back to the packed size, e.g. width 30 with original 0
            // gives originalWidth 30.
            r->originalWidth = v[7] != 0 ? v[7] : v[2];
            r->originalHeight = v[8] != 0 ? v[8] : v[3];
            // A rotated region lies turned a quarter clockwise in the page: its page rectangle is height × width.
            const int pw = r->rotate ? r->height : r->width, ph = r->rotate ? r->width : r->height;
            // Page sizes are positive, so these divisions are defined. Example: page 256×128,
            // region x 64, y 32, width 20, height 10, rotated: pw 10, ph 20, so u 0.25, v 0.25, u2
            // 74/256, v2 52/128 = 0.40625.
            r->u = static_cast<float>(r->x) / static_cast<float>(lastPage->width);
            r->v = static_cast<float>(r->y) / static_cast<float>(lastPage->height);
            r->u2 = static_cast<float>(r->x + pw) / static_cast<float>(lastPage->width);
            r->v2 = static_cast<float>(r->y + ph) / static_cast<float>(lastPage->height);
            (lastRegion != nullptr ? lastRegion->next : atlas->regions) = r;
            lastRegion = r;
        } else {
            // Any first word other than page or region rejects the atlas.
            return Fail(atlas, number, "unknown entry");
        }
    }
    // Reached only for text that is empty or holds comments alone, since a region without a page
    // already failed.
    if (atlas->pages == nullptr) return Fail(atlas, number, "no page");
    return atlas;
}

// Null is ignored. Pages are released through the dispose hook before regions are freed, so the
// regions' page pointers dangle only during this call.
void spAtlas_dispose(spAtlas* atlas)
{
    if (atlas == nullptr) return;
    for (spAtlasPage* p = atlas->pages; p != nullptr;) {
        spAtlasPage* next = p->next;
        if (g_disposeTexture != nullptr) g_disposeTexture(p);
        delete p;
        p = next;
    }
    for (spAtlasRegion* r = atlas->regions; r != nullptr;) {
        spAtlasRegion* next = r->next;
        delete r;
        r = next;
    }
    delete atlas;
}

// Linear search in file order; when names repeat, the first region wins and later ones are never
// found.
spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name)
{
    if (atlas == nullptr || name == nullptr) return nullptr;
    for (spAtlasRegion* r = atlas->regions; r != nullptr; r = r->next)
        if (r->name == name) return r;
    return nullptr;
}

int spAtlas_pageCount(const spAtlas* atlas)
{
    int n = 0;
    for (const spAtlasPage* p = atlas != nullptr ? atlas->pages : nullptr; p != nullptr; p = p->next) ++n;
    return n;
}
