// Script-defined vertex formats: their elements and stride, kept in one table by id. The graphics
// floor fills each format's native description when the format is finished.
#pragma once

#include <vector>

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
    int offset;         // bytes from the start of the vertex
    int type;           // vxVertexType
    int usage;          // vxVertexUsage, or a higher value for other usages
    unsigned bit = 0;   // marks the element written in a vertex being built
};

struct VertexFormat {
    int id = 0;  // kVertexFormatIdBit plus a counter that never repeats
    int count = 0;
    std::vector<VertexElement> elements;
    NativeVertexElement* native = nullptr;  // null until the graphics floor builds it
    unsigned elementMask = 0;               // every element's bit
    int stride = 0;                         // bytes
    unsigned usageMask = 0;                 // 1 << usage for every usage present

    // Appends an element after the others.
    void Add(int type, int usage, unsigned bit);
    // Bytes, 4-byte units and unit size of a type; 0 outside 1 to 6.
    static int GetTypeSize(int type);
    static int GetNumElementsInType(int type);
    static int GetElementSizeInType(int type);
    // Reverses each 4-byte unit of every element of vertexCount vertices from offset; with a size
    // of 0 or more the walk stays inside it (wrapping at it when wrap is set).
    void EndianSwapBuffer(unsigned char* data, int vertexCount, int offset, int size, bool wrap) const;
};

// Script vertex format ids carry this bit, which tells them from the built-in formats (16, 24, 36).
constexpr int kVertexFormatIdBit = 0x1000000;

// The format with this id, or null; the last format found is cached.
VertexFormat* GetVertexFormat(int id);
bool VertexFormatExists(int id);
// Gives a finished format the next id and puts it in the table; the format (null for null).
VertexFormat* AddVertexFormat(VertexFormat* format);
// A new format of these elements (bits 1, 2, 4 ... in order) in the table; its id.
int AddVertexFormat(const VertexElement* elements, int count, int stride);
// Takes the format out of the table and frees it; its native description must be freed first.
void DeleteVertexFormat(VertexFormat* format);
// Every format in the table.
void ForEachVertexFormat(void (*visit)(VertexFormat* format));
int VertexFormatCount();
// Frees every format; their native descriptions must be freed first.
void EmptyVertexFormats();

// The building state of the vertex_format_* built-ins: the format being built (null when none) and
// the bit its next element gets (0 when none is built, or after 32 elements).
extern VertexFormat* g_NewFormat;
extern unsigned g_FormatBit;
// The format chosen last through VertexFormat_Set.
extern VertexFormat* g_ActiveVertexFormat;
void VertexFormat_Set(VertexFormat* format);
