// The buffer_* built-ins as scripts see them: the table, the messages, and the results of the
// calls that make new buffers.
#include <gtest/gtest.h>

#include <string>
#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "builtin/buffer_builtins.h"
#include "builtin/builtin_call.h"
#include "buffer/vertex_format.h"
#include "platform/memory_manager.h"
#include "support/script_error.h"

namespace {

using namespace builtintest::names;

class BufferBuiltins : public ::testing::Test {
protected:
    void SetUp() override { testsupport::ScriptErrorsThrow(); }
    // Every test's buffers are freed after it, so the next test's first buffer again gets index 0.
    void TearDown() override { FreeAllBuffers(); }
    // Makes a buffer through the script call and returns its index, or -1 when refused; alignment
    // defaults to 1.
    static int Create(int size, int format, int alignment = 1)
    {
        return static_cast<int>(Num(Call(F_BUFFER_Create, {size, format, alignment})));
    }
};

TEST_F(BufferBuiltins, TheTableGrowsAndRefusesBadArguments)
{
    EXPECT_EQ(Create(0, eBuffer_Format_Grow), 0);
    // Indices 1 to 31 fill a table of 32 slots, so the 33rd buffer gets index 32 and the table
    // doubles to 64.
    for (int i = 1; i < 32; ++i) Create(4, eBuffer_Format_Fixed);
    EXPECT_EQ(BufferManager_GetBufferCount(), 32);
    EXPECT_EQ(Create(4, eBuffer_Format_Fixed), 32);
    EXPECT_EQ(BufferManager_GetBufferCount(), 64);

    // Alignments 0 and 1025 and a size of -1 are refused, each message naming the bad value; index
    // 200 lies past the 64 slots.
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Create, {4, 0, 0}); }), "buffer_create: Illegal alignment size 0");
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Create, {4, 0, 1025}); }), "buffer_create: Illegal alignment size 1025");
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Create, {-1, 0, 1}); }), "buffer_create: Illegal size -1");
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Tell, {200}); }), "Illegal Buffer Index 200");

    // Deleting buffer 5 leaves buffer 6 in place. A deleted index, a string and an undefined value
    // all have type -1.
    Call(F_BUFFER_Delete, {5});
    EXPECT_FALSE(Truth(Call(F_BUFFER_Exists, {5})));
    EXPECT_TRUE(Truth(Call(F_BUFFER_Exists, {6})));
    EXPECT_EQ(Num(Call(F_BUFFER_Get_Type, {5})), -1);
    EXPECT_EQ(Num(Call(F_BUFFER_Get_Type, {"x"})), -1);
    EXPECT_EQ(Num(Call(F_BUFFER_Get_Type, {Val()})), -1);
    EXPECT_EQ(Num(Call(F_BUFFER_Get_Alignment, {6})), 1);
    EXPECT_EQ(Create(4, 9), -1);  // no such format
}

TEST_F(BufferBuiltins, ReadsPeeksAndUsedSizeAtTheEdges)
{
    const int b = Create(100, eBuffer_Format_Fixed);
    Val read;
    // The seek puts the cursor at byte 100, the end of the 100-byte buffer, so the one-byte read
    // falls outside it.
    EXPECT_EQ(ErrorOf([&] {
                  Call(F_BUFFER_Seek, {b, eBuffer_Start, 100});
                  read = Call(F_BUFFER_Read, {b, eBuffer_U8});
              }),
              "Attempting to read from outside the buffer, returning 0");
    // A 16-bit peek at 99 needs byte 100, so it answers undefined; at 98 it reads the last two
    // bytes and gives 0.
    EXPECT_TRUE(Call(F_BUFFER_Peek, {b, 99, eBuffer_U16}).IsUndefined());
    EXPECT_EQ(Num(Call(F_BUFFER_Peek, {b, 98, eBuffer_U16})), 0);

    // With the used size set to 10, a new size of 0 leaves it at 10, 500 is cut to the 100-byte
    // size, and -1 is an error.
    GetIBuffer(b)->m_UsedSize = 10;
    Call(F_BUFFER_Set_Used_Size, {b, 0});
    EXPECT_EQ(GetIBuffer(b)->m_UsedSize, 10);
    Call(F_BUFFER_Set_Used_Size, {b, 500});
    EXPECT_EQ(GetIBuffer(b)->m_UsedSize, 100);
    EXPECT_EQ(ErrorOf([&] { Call(F_BUFFER_Set_Used_Size, {b, -1}); }), "Illegal size passed to buffer_set_used_size -1");
    EXPECT_EQ(ErrorOf([&] { Call(F_BUFFER_Copy, {b, 0, 4, b, 0}); }), "Source and Destination buffers can't be the same");
    // Text has no fixed size, so its size is 0.
    EXPECT_EQ(Num(Call(F_BUFFER_Sizeof, {eBuffer_F64})), 8);
    EXPECT_EQ(Num(Call(F_BUFFER_Sizeof, {eBuffer_Text})), 0);
}

TEST_F(BufferBuiltins, CompressedAndDecodedBuffersAreNewTableBuffers)
{
    const int b = Create(64, eBuffer_Format_Fixed);
    // 64 bytes repeating 0, 1, 2 compress well, so the packed buffer must come out smaller than 64
    // bytes.
    for (int i = 0; i < 64; ++i) Call(F_BUFFER_Write, {b, eBuffer_U8, i % 3});
    const int packed = static_cast<int>(Num(Call(F_BUFFER_Compress, {b, 0, -1})));
    ASSERT_GE(packed, 0);
    const IBuffer* p = GetIBuffer(packed);
    // The packed result is a fixed buffer with its cursor at 0 and all of it in use.
    EXPECT_EQ(p->m_Type, eBuffer_Format_Fixed);
    EXPECT_EQ(p->m_BufferIndex, 0);
    EXPECT_EQ(p->m_UsedSize, p->m_Size);
    EXPECT_LT(p->m_Size, 64);
    const int back = static_cast<int>(Num(Call(F_BUFFER_Decompress, {packed})));
    ASSERT_GE(back, 0);
    // Compressing and then decompressing must give back the same bytes, checked by MD5 over the
    // whole of both buffers.
    EXPECT_EQ(Text(Call(F_BUFFER_MD5, {back, 0, -1})), Text(Call(F_BUFFER_MD5, {b, 0, -1})));
    EXPECT_EQ(Num(Call(F_BUFFER_Decompress, {b})), -1);  // not a zlib stream

    // The decoded buffer reads back as the text shown and encodes to the same input; an empty
    // input gives -1.
    const int decoded = static_cast<int>(Num(Call(F_BUFFER_Base64_Decode, {"aGVsbG8="})));
    ASSERT_GE(decoded, 0);
    EXPECT_EQ(Text(Call(F_BUFFER_Read, {decoded, eBuffer_Text})), "hello");
    EXPECT_EQ(Text(Call(F_BUFFER_Base64_Encode, {decoded, 0, -1})), "aGVsbG8=");
    EXPECT_EQ(Num(Call(F_BUFFER_Base64_Decode, {""})), -1);
}

// A stand-in vertex buffer: four 8-byte vertices whose bytes count up from 0.
unsigned char g_vertexBytes[32];
int g_vertexFormat = -1;
bool g_vertexFrozen = false;
// Only vertex buffer 1 exists. It reports four vertices of the bytes above, with its format and
// frozen state taken from the globals so a test can change them.
bool FakeVertexBuffer(int vb, const unsigned char** bytes, int* count, int* format, bool* frozen)
{
    if (vb != 1) return false;
    *bytes = g_vertexBytes;
    *count = 4;
    *format = g_vertexFormat;
    *frozen = g_vertexFrozen;
    return true;
}

TEST_F(BufferBuiltins, VertexBuffersBecomeBuffersOfTheirBytes)
{
    for (int i = 0; i < 32; ++i) g_vertexBytes[i] = static_cast<unsigned char>(i);
    const VertexElement element{0, eVertexType_Float2, eVertexUsage_Position};
    // One position element of two floats with an 8-byte stride, so the four vertices fill the 32
    // bytes.
    g_vertexFormat = AddVertexFormat(&element, 1, 8);
    // The hook is reset, and the formats emptied, at the end of the test.
    g_BufferVertexSource.get = &FakeVertexBuffer;

    const int all = static_cast<int>(Num(Call(F_BUFFER_Create_From_Vertex_Buffer, {1, eBuffer_Format_Fixed, 1})));
    ASSERT_GE(all, 0);
    EXPECT_EQ(GetIBuffer(all)->m_Size, 32);
    // Start vertex 2 begins at byte 2 * 8 = 16, and the 5 vertices asked for are cut to the 2 that
    // remain, 16 bytes.
    const int some = static_cast<int>(Num(Call(F_BUFFER_Create_From_Vertex_Buffer_Ext, {1, eBuffer_Format_Fixed, 1, 2, 5})));
    ASSERT_GE(some, 0);
    EXPECT_EQ(GetIBuffer(some)->m_Size, 16);  // clipped to the vertices after the first
    EXPECT_EQ(GetIBuffer(some)->m_Data[0], 16);

    const int grow = Create(0, eBuffer_Format_Grow);
    // Two vertices from vertex 1 land at offset 4 of the growing buffer: 4 + 2 * 8 = 20 bytes, and
    // byte 4 is vertex 1's first byte, 8.
    Call(F_BUFFER_Copy_From_Vertex_Buffer, {1, 1, 2, grow, 4});
    EXPECT_EQ(GetIBuffer(grow)->m_Size, 20);
    EXPECT_EQ(GetIBuffer(grow)->m_Data[4], 8);

    struct Case {
        dstest::Native f;
        std::vector<Val> args;
        const char* message;
    } const cases[] = {
        {F_BUFFER_Create_From_Vertex_Buffer, {7, 0, 1}, "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {F_BUFFER_Create_From_Vertex_Buffer, {1, 0, 2000}, "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {F_BUFFER_Create_From_Vertex_Buffer_Ext, {1, 0, 1, 0, 0}, "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {F_BUFFER_Create_From_Vertex_Buffer_Ext, {1, 0, 1, 4, 1}, "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {F_BUFFER_Copy_From_Vertex_Buffer, {1, 0, 1, 99, 0}, "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
        {F_BUFFER_Copy_From_Vertex_Buffer, {9, 0, 1, grow, 0}, "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
    };
    // Each case is refused with its own message: a missing vertex buffer, alignment 2000, zero
    // vertices, start 4 past the last vertex, and a bad destination or source index.
    for (const Case& c : cases) EXPECT_EQ(ErrorOf([&] { builtintest::CallArgs(c.f, c.args); }), c.message);
    // A frozen vertex buffer is refused; the flag is cleared again afterwards.
    g_vertexFrozen = true;
    EXPECT_EQ(ErrorOf([] { Call(F_BUFFER_Create_From_Vertex_Buffer, {1, 0, 1}); }),
              "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer.");
    g_vertexFrozen = false;
    g_BufferVertexSource.get = nullptr;
    EmptyVertexFormats();
}

// A stand-in surface 3: 2 x 2 pixels of the 8-byte half-float format, bytes counting up.
bool g_uploaded = false;
bool FakeSurfaceExists(int surface) { return surface == 3; }
// Describes surface 3 as 2 x 2 pixels of 8 bytes, so a row is 16 bytes and the whole surface is
// 32.
bool FakeDescribe(int, void** texture, int* width, int* height, int* format)
{
    static int texture3;
    *texture = &texture3;
    *width = 2;
    *height = 2;
    *format = 14;
    return true;
}
// Returns 32 fresh bytes counting 0 to 31 from the memory manager, one per byte of the surface.
void* FakeGrab(void*, int, int)
{
    auto* pixels = static_cast<unsigned char*>(VX_MM_ALLOC(32, false));
    for (int i = 0; i < 32; ++i) pixels[i] = static_cast<unsigned char>(i);
    return pixels;
}
void FakeUpload(const void*, void*, int, int) { g_uploaded = true; }

TEST_F(BufferBuiltins, SurfaceRowsThatDoNotFitAreDropped)
{
    // The hooks answer the surface calls and are emptied at the end of the test.
    g_BufferSurfaceHooks = BufferSurfaceHooks{&FakeSurfaceExists, &FakeDescribe, &FakeGrab, &FakeUpload};
    // 20 bytes hold one 16-byte row but not both, so the copy stops after the first row and byte
    // 16 stays 0.
    const int b = Create(20, eBuffer_Format_Fixed);
    Call(F_BUFFER_Get_Surface, {b, 3, 0});
    EXPECT_EQ(GetIBuffer(b)->m_BufferIndex, 16);  // the first row; the second did not fit
    EXPECT_EQ(GetIBuffer(b)->m_Data[15], 15);
    EXPECT_EQ(GetIBuffer(b)->m_Data[16], 0);
    EXPECT_EQ(ErrorOf([&] { Call(F_BUFFER_Get_Surface, {b, 4, 0}); }), "surface does not exist 4");

    const int exact = Create(32, eBuffer_Format_Fixed);
    // With 1 as the last argument no upload happens; with 0 the 32-byte buffer is uploaded to the
    // 2 x 2 surface.
    Call(F_BUFFER_Set_Surface, {exact, 3, 1});
    EXPECT_FALSE(g_uploaded);
    Call(F_BUFFER_Set_Surface, {exact, 3, 0});
    EXPECT_TRUE(g_uploaded);
    g_BufferSurfaceHooks = BufferSurfaceHooks{};
}

}  // namespace
