// Script-defined vertex formats: their elements and stride, kept in one table by id. The graphics
// floor fills each format's native description when the format is finished.
#pragma once

// The graphics floor's per-element description (component type, count, normalised flag, usage
// index); opaque here.
struct NativeVertexElement;

enum vxVertexType : int {
    eVertexType_Float1 = 1,
    eVertexType_Float2 = 2,
    eVertexType_Float3 = 3,
    eVertexType_Float4 = 4,
    eVertexType_Colour = 5,
    eVertexType_UByte4 = 6,
};

enum vxVertexUsage : int {
    eVertexUsage_Position = 1,
    eVertexUsage_Colour = 2,
    eVertexUsage_Normal = 3,
    eVertexUsage_TextureCoord = 4,
};

struct VertexElement {
    int offset;  // bytes from the start of the vertex
    int type;    // vxVertexType
    int usage;   // vxVertexUsage, or a higher value for other usages
};

struct VertexFormat {
    int id;  // table index with kVertexFormatIdBit set
    int count;
    int stride;  // bytes
    VertexElement* elements;
    NativeVertexElement* native;  // null until the graphics floor builds it
};

// Script vertex format ids carry this bit, which tells them from the built-in formats (16, 24, 36).
constexpr int kVertexFormatIdBit = 0x1000000;

// The format with this id, or null when the id is not a registered format.
VertexFormat* GetVertexFormat(int id);
// Registers a finished format with a copy of its elements; returns its id.
int AddVertexFormat(const VertexElement* elements, int count, int stride);
// Registered formats (the table walk of the graphics finaliser): slots 0..length-1, empty ones null.
int VertexFormatTableLength();
VertexFormat* VertexFormatAt(int slot);
int VertexFormatCount();
// Frees every format and its elements; their native descriptions must be freed first.
void EmptyVertexFormats();
