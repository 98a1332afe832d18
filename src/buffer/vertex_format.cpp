/*
 * Keeps every script vertex format in a 128-bucket hash table keyed by id, with a one-entry cache
 * of the last format looked up, and works out element sizes, offsets and byte swapping for a
 * format's vertices. Formats enter through AddVertexFormat, which gives the id and hands ownership
 * to the table. They leave through DeleteVertexFormat or EmptyVertexFormats, which unlink the
 * node, drop the cache and the active format if either points at the format, and only then free
 * it.
 */
#include "buffer/vertex_format.h"

#include <algorithm>
#include <utility>

VertexFormat* g_NewFormat = nullptr;
unsigned g_FormatBit = 0;
VertexFormat* g_ActiveVertexFormat = nullptr;

namespace {

// A power of two, since the bucket is id & (kBuckets - 1); the id bit has no low bits, so ids
// 0x1000000, 0x1000001 ... fall in buckets 0, 1 ... in turn, wrapping after 127.
constexpr int kBuckets = 128;

struct Node {
    Node* previous;
    Node* next;
    int id;
    VertexFormat* format;
};

// 128 buckets by id & 127, new nodes at a bucket's tail, and the last format found.
struct FormatTable {
    Node* heads[kBuckets] = {};
    Node* tails[kBuckets] = {};
    int count = 0;
    VertexFormat* cache = nullptr;
    // Never reset, so no id is issued twice in a run.
    int nextId = 0;

    Node* Find(int id) const
    {
        for (Node* n = heads[id & (kBuckets - 1)]; n != nullptr; n = n->next)
            if (n->id == id) return n;
        return nullptr;
    }
    // Frees the node only, so the caller must still free the format. The cache is cleared here so
    // a later lookup cannot return a format about to be freed.
    void Unlink(Node* n)
    {
        const int b = n->id & (kBuckets - 1);
        (n->previous != nullptr ? n->previous->next : heads[b]) = n->next;
        (n->next != nullptr ? n->next->previous : tails[b]) = n->previous;
        --count;
        if (cache == n->format) cache = nullptr;
        delete n;
    }
    // Runs at static destruction and frees every format still in the table along with its node.
    ~FormatTable()
    {
        for (Node*& head : heads)
            while (head != nullptr) {
                Node* n = head;
                head = n->next;
                delete n->format;
                delete n;
            }
    }
};

FormatTable& Table()
{
    static FormatTable table;
    return table;
}

}  // namespace

// Units times unit size: Float3 gives 3 × 4 = 12 bytes, Colour 1 × 4 = 4, and an unknown type 0.
int VertexFormat::GetTypeSize(int type)
{
    return GetNumElementsInType(type) * GetElementSizeInType(type);
}

int VertexFormat::GetNumElementsInType(int type)
{
    switch (type) {
    case eVertexType_Float1: return 1;
    case eVertexType_Float2: return 2;
    case eVertexType_Float3: return 3;
    case eVertexType_Float4: return 4;
    case eVertexType_Colour:
    case eVertexType_UByte4: return 1;
    default: return 0;
    }
}

// Every known type is built of 4-byte units: one float each, or four packed bytes for Colour and
// UByte4.
int VertexFormat::GetElementSizeInType(int type)
{
    return type >= eVertexType_Float1 && type <= eVertexType_UByte4 ? 4 : 0;
}

// The new element's offset is the sum of the earlier elements' type sizes, and the stride becomes
// that plus its own size: Float3 then Colour gives offsets 0 and 12 and stride 16. Usages outside
// 0 to 31 leave usageMask unchanged.
void VertexFormat::Add(int type, int usage, unsigned bit)
{
    int offset = 0;
    for (const VertexElement& e : elements) offset += GetTypeSize(e.type);
    elements.push_back({offset, type, usage, bit});
    count = static_cast<int>(elements.size());
    elementMask |= bit;
    stride = offset + GetTypeSize(type);
    if (usage >= 0 && usage < 32) usageMask |= 1u << usage;
}

// A negative size with wrap off sets no bound, so the caller must make sure vertexCount vertices
// fit from offset.
void VertexFormat::EndianSwapBuffer(unsigned char* data, int vertexCount, int offset, int size, bool wrap) const
{
    if (data == nullptr || (size < 0 && wrap) || stride <= 0 || vertexCount <= 0) return;
    if (size >= 0 && !wrap) {
        if (offset < 0 || offset > size) return;
        // Only whole vertices after offset are swapped: size 100, offset 10 and stride 16 give
        // (100 - 10) / 16 = 5.
        vertexCount = std::min(vertexCount, (size - offset) / stride);
    } else if (size >= 0) {
        if (size == 0) return;
        vertexCount = std::min(vertexCount, size / stride);
        // Brings offset into 0 to size - 1, negatives included: offset -4 with size 100 becomes
        // 96.
        offset = ((offset % size) + size) % size;
    }
    for (int v = 0; v < vertexCount; ++v) {
        for (const VertexElement& e : elements) {
            for (int unit = 0; unit < GetNumElementsInType(e.type); ++unit) {
                unsigned char* p[4];
                for (int b = 0; b < 4; ++b) {
                    int at = offset + e.offset + unit * 4 + b;
                    // Wrapping byte by byte lets a unit straddle the end: offset 98 with size 100
                    // swaps bytes 98, 99, 0 and 1.
                    if (wrap) at %= size;
                    p[b] = data + at;
                }
                std::swap(*p[0], *p[3]);
                std::swap(*p[1], *p[2]);
            }
        }
        offset += stride;
        if (wrap) offset %= size;
    }
}

VertexFormat* GetVertexFormat(int id)
{
    FormatTable& t = Table();
    if (t.cache != nullptr && t.cache->id == id) return t.cache;
    const Node* n = t.Find(id);
    // A miss replaces the cache, with null when the id is not there.
    t.cache = n != nullptr ? n->format : nullptr;
    return t.cache;
}

bool VertexFormatExists(int id)
{
    return GetVertexFormat(id) != nullptr;
}

VertexFormat* AddVertexFormat(VertexFormat* format)
{
    if (format == nullptr) return nullptr;
    FormatTable& t = Table();
    // The first format gets 0x1000000; nextId is never reused.
    format->id = kVertexFormatIdBit | t.nextId++;
    const int b = format->id & (kBuckets - 1);
    // New nodes go at the bucket's tail, so each bucket keeps insertion order.
    Node* n = new Node{t.tails[b], nullptr, format->id, format};
    (t.tails[b] != nullptr ? t.tails[b]->next : t.heads[b]) = n;
    t.tails[b] = n;
    ++t.count;
    return format;
}

// Element offsets are kept as given and the stride is the caller's, not derived as Add does;
// element i gets bit 1 << i below 32 and 0 after.
int AddVertexFormat(const VertexElement* elements, int count, int stride)
{
    auto* format = new VertexFormat;
    for (int i = 0; elements != nullptr && i < count; ++i) {
        format->elements.push_back(elements[i]);
        format->elements.back().bit = i < 32 ? 1u << i : 0;
        format->elementMask |= format->elements.back().bit;
        if (elements[i].usage >= 0 && elements[i].usage < 32) format->usageMask |= 1u << elements[i].usage;
    }
    format->count = static_cast<int>(format->elements.size());
    format->stride = stride;
    return AddVertexFormat(format)->id;
}

void DeleteVertexFormat(VertexFormat* format)
{
    if (format == nullptr) return;
    FormatTable& t = Table();
    // Unlinks only when the node under this id holds this very pointer; the format is freed either
    // way.
    if (Node* n = t.Find(format->id); n != nullptr && n->format == format) t.Unlink(n);
    if (t.cache == format) t.cache = nullptr;
    if (g_ActiveVertexFormat == format) g_ActiveVertexFormat = nullptr;
    delete format;
}

// Visits bucket by bucket; visit must not delete formats, because the walk reads the node's next
// link after each call.
void ForEachVertexFormat(void (*visit)(VertexFormat* format))
{
    for (Node* head : Table().heads)
        for (Node* n = head; n != nullptr; n = n->next) visit(n->format);
}

int VertexFormatCount()
{
    return Table().count;
}

void EmptyVertexFormats()
{
    FormatTable& t = Table();
    for (int b = 0; b < kBuckets; ++b)
        while (t.heads[b] != nullptr) {
            // The format pointer is taken before Unlink frees its node.
            VertexFormat* format = t.heads[b]->format;
            t.Unlink(t.heads[b]);
            delete format;
        }
    t.cache = nullptr;
    g_ActiveVertexFormat = nullptr;
}

void VertexFormat_Set(VertexFormat* format)
{
    g_ActiveVertexFormat = format;
}
