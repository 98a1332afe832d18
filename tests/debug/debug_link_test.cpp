// The remote-debugger link: framing, dispatch, the replies and state queries, bad requests, and
// the server against an outside client over a real socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "buffer/buffer_manager.h"
#include "datafile/header.h"
#include "builtin/debug_event.h"
#include "debug/debug_link.h"
#include "debug/debug_state.h"
#include "debug/debug_wire.h"
#include "debug/dbg_support.h"
#include "ds/ds_call.h"
#include "net/net_support.h"
#include "net/socket_table.h"
#include "ds/ds_grid.h"
#include "ds/ds_list.h"
#include "ds/ds_queue.h"
#include "ds/ds_stack.h"
#include "draw/graphics_perf.h"
#include "draw/surface.h"
#include "gfx/texture.h"
#include "gfx/texture_table.h"
#include "instance/instance.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/debugger_hooks.h"
#include "platform/system_info.h"
#include "support/gl_context.h"
#include "instance/instance_map.h"
#include "instance/object.h"
#include "room/room.h"
#include "room/room_records.h"
#include "room/room_table.h"
#include "runner/debug_info.h"
#include "runner/run_state.h"
#include "script/code.h"
#include "script/error.h"
#include "support/code_entries.h"
#include "value/array.h"
#include "value/gc_thread.h"
#include "value/global_scope.h"
#include "value/object_base.h"
#include "value/variable_names.h"

using namespace dstest;
using namespace dbgtest;
using namespace std::chrono_literals;

namespace {

// ---- Request building and reply reading ----

std::vector<std::vector<uint8_t>> g_replies;

// Reader over one reply's bytes, in host byte order. A read past the end yields 0 but still
// advances pos, so AtEnd fails afterwards and nothing is read outside the vector.
struct Reply {
    std::vector<uint8_t> b;
    size_t pos = 0;
    uint32_t U32()
    {
        uint32_t v = 0;
        if (pos + 4 <= b.size()) std::memcpy(&v, b.data() + pos, 4);
        pos += 4;
        return v;
    }
    int32_t S32() { return int32_t(U32()); }
    // Reads two bytes and widens them to 32 bits.
    uint32_t U16()
    {
        uint16_t v = 0;
        if (pos + 2 <= b.size()) std::memcpy(&v, b.data() + pos, 2);
        pos += 2;
        return v;
    }
    uint64_t U64()
    {
        const uint64_t lo = U32();
        return lo | uint64_t(U32()) << 32;
    }
    double F64()
    {
        const uint64_t v = U64();
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    }
    float F32()
    {
        const uint32_t v = U32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    // The length word counts the trailing zero. For "first" n is 6, the string gets 5 characters
    // and pos skips all 6; a length of 0 gives an empty string.
    std::string Str()
    {
        const uint32_t n = U32();
        std::string s(reinterpret_cast<const char*>(b.data() + pos), n > 0 ? n - 1 : 0);
        pos += n;
        return s;
    }
    bool AtEnd() const { return pos == b.size(); }
};

// Sends a request without a socket; the reply (if any) comes back through the sink.
std::vector<Reply> Send(const std::vector<uint8_t>& request)
{
    // Cleared first, so the result holds only the replies to this one request; the sink installed
    // in SetUp appends to g_replies.
    g_replies.clear();
    ProcessDebugPacket(nullptr, request.data(), int(request.size()));
    std::vector<Reply> replies;
    for (auto& r : g_replies) replies.push_back(Reply{r});
    return replies;
}

// One data reply, header checked.
Reply Data(Request request, uint32_t command)
{
    // Expects exactly one reply. It checks the magic word, that the size word equals the reply's
    // length and that the command is echoed, then returns the reader positioned past those 12
    // bytes.
    auto replies = Send(request.Done());
    EXPECT_EQ(replies.size(), 1u);
    // With no reply an empty reader is returned, so later reads in the test yield 0 instead of
    // failing out of bounds.
    if (replies.empty()) return Reply{};
    Reply r = replies[0];
    EXPECT_EQ(r.U32(), 0xBE11C0DEu);
    EXPECT_EQ(r.U32(), r.b.size());
    EXPECT_EQ(r.U32(), command);
    return r;
}

class DebugLinkTest : public DsTest {
protected:
    void SetUp() override
    {
        DsTest::SetUp();
        // Replies go to g_replies instead of a socket for the tests that call Send or Data.
        g_DbgReplySink = [](const uint8_t* d, int n) { g_replies.emplace_back(d, d + n); };
        g_isOstrel = false;
        Run_Paused = false;
    }
    void TearDown() override
    {
        // Shuts the link down and resets every global the tests change, including the default port
        // 6502, before the data-structure fixture tears down.
        Debug_ShutdownRemoteInterface();
        g_DbgReplySink = nullptr;
        g_isOstrel = false;
        Run_Paused = false;
        g_DebuggerServerPort = 6502;
        DsTest::TearDown();
        DoFullGC();
    }
};

// ---- Framing and dispatch ----

TEST_F(DebugLinkTest, FixedRepliesAndBatches)
{
    // Command 15 answers 16 bytes: the header and one all-ones word.
    auto r15 = Send(Request(15).Done());
    ASSERT_EQ(r15.size(), 1u);
    EXPECT_EQ(r15[0].b.size(), 16u);
    EXPECT_EQ(r15[0].U32(), 0xBE11C0DEu);
    EXPECT_EQ(r15[0].U32(), 16u);
    EXPECT_EQ(r15[0].U32(), 15u);
    EXPECT_EQ(r15[0].U32(), 0xFFFFFFFFu);

    // Command 21 answers a bare 12-byte header whose command word is 0.
    auto r21 = Send(Request(21).Done());
    ASSERT_EQ(r21.size(), 1u);
    EXPECT_EQ(r21[0].b.size(), 12u);
    EXPECT_EQ(r21[0].U32(), 0xBE11C0DEu);
    EXPECT_EQ(r21[0].U32(), 12u);
    EXPECT_EQ(r21[0].U32(), 0u);

    // A batch of zero commands answers just its count.
    Reply empty = Data(Request(19).U32(0), 19);
    EXPECT_EQ(empty.U32(), 0u);
    EXPECT_TRUE(empty.AtEnd());

    testing::internal::CaptureStdout();
    // In a batch of two, the unknown command 2 prints a message and adds only its number, while 15
    // adds its number and its all-ones word.
    Reply batch = Data(Request(19).U32(2).U32(2).U32(15), 19);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Debug_ReadCommand: unknown command 2"), std::string::npos);
    EXPECT_EQ(batch.U32(), 2u);
    EXPECT_EQ(batch.U32(), 2u);  // its number and nothing else
    EXPECT_EQ(batch.U32(), 15u);
    EXPECT_EQ(batch.U32(), 0xFFFFFFFFu);
    EXPECT_TRUE(batch.AtEnd());

    // Commands without a reply, and unknown numbers.
    for (uint32_t c : {5u, 22u, 0u, 20u}) EXPECT_TRUE(Send(Request(c).Done()).empty()) << c;
}

TEST_F(DebugLinkTest, PauseAndResumeAreFlagsNotCounts)
{
    // Two pauses followed by one resume leave the game running, so pause is a flag and not a
    // counter.
    Send(Request(3).Done());
    Send(Request(3).Done());
    EXPECT_TRUE(Run_Paused);
    Send(Request(4).Done());
    EXPECT_FALSE(Run_Paused);
    Send(Request(3).Done());
    // Step kind 1 clears the pause, records the kind in g_DebugStepType and sets
    // g_SingleStepCurrentLine to -1.
    Send(Request(6).U32(1).Done());  // a step resumes and names its kind
    EXPECT_FALSE(Run_Paused);
    EXPECT_EQ(g_DebugStepType, 1);
    EXPECT_EQ(g_SingleStepCurrentLine, -1);
}

TEST_F(DebugLinkTest, BadFramesAreDropped)
{
    std::vector<uint8_t> good = Request(15).Done();
    std::vector<uint8_t> shortSize = good, longSize = good, badHeader = good;
    // Byte 8 is the low byte of the size word: 12 claims less than the 16 bytes sent and 200
    // claims more. Byte 4 turns the header word 44 into 43.
    shortSize[8] = 12;
    longSize[8] = 200;
    badHeader[4] = 43;
    for (auto* frame : {&shortSize, &longSize, &badHeader}) EXPECT_TRUE(Send(*frame).empty());
    // The 8-byte frame is shorter than any header; there is nothing to check except that the call
    // returns.
    const uint8_t tiny[8] = {0xDE, 0xC0, 0x11, 0xBE, 44, 0, 0, 0};
    ProcessDebugPacket(nullptr, tiny, sizeof tiny);
    // Counts larger than the request can hold are refused, not read past its end.
    const std::vector<Request> overlong = {Request(7).U32(1000), Request(8).U32(0x40000000), Request(12).U32(3),
                                           Request(13).U32(0xFFFFFFFF), Request(16).U32(5), Request(18).U32(0x7FFFFFFF),
                                           Request(19).U32(9).U32(1), Request(10).U32(2), Request(1).U32(7),
                                           Request(17).U32(0).U32(0)};
    // Each request names a count whose elements would need more bytes than follow it, so none of
    // them may answer.
    for (Request r : overlong) EXPECT_TRUE(Send(r.Done()).empty()) << r.Hex();
}

// ---- Status ----

TEST_F(DebugLinkTest, StatusCarriesEchoSamplesHeapTagsAndOutput)
{
    // Samples are taken only when g_isOstrel is set.
    g_isOstrel = true;
    DbgServer* server = new DbgServer(true);
    g_pServer = server;  // the tick samples only while a server exists
    g_curRoomFPS = 58.0f;
    // Two ticks give two frame-rate samples, 58 and then 60.
    TickDebugger();
    g_curRoomFPS = 60.0f;
    TickDebugger();
    Debug_AddTag(2, "Room switch from %s to %s", "a", "b");
    Debug_BufferOutput("hello\n");
    // Status with echo 0xCAFE. Its layout: a leading word (0 here), the echo, the sample count and
    // samples as floats, an s32, a nonzero word, a u64, the tag count and each tag's type and
    // text, and finally the buffered output.
    Reply r = Data(Request(1).U32(0xCAFE).U32(0), 1);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0xCAFEu);
    ASSERT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.F32(), 58.0f);
    EXPECT_EQ(r.F32(), 60.0f);
    r.S32();
    EXPECT_GT(r.U32(), 0u);
    r.U64();
    ASSERT_EQ(r.U16(), 1u);
    EXPECT_EQ(r.U16(), 2u);
    EXPECT_EQ(r.Str(), "Room switch from a to b");
    EXPECT_EQ(r.Str(), "hello\n");
    // The next status starts again: no samples, no tags, empty output.
    Reply again = Data(Request(1).U32(1).U32(0), 1);
    again.U32();
    again.U32();
    EXPECT_EQ(again.U32(), 0u);
    EXPECT_EQ(Debug_TagCount(), 0);

    g_isOstrel = false;
    // Without g_isOstrel the status still carries a sample field, here a single s32 of 0.
    Reply plain = Data(Request(1).U32(2).U32(0), 1);
    plain.U32();
    plain.U32();
    EXPECT_EQ(plain.S32(), 0);  // no sample since the last reply: one s32 all the same
}

TEST_F(DebugLinkTest, RunnerEventsLeaveTags)
{
    // The hooks are installed so that F_DebugEvent reaches the tag list.
    DebugLink_InstallHooks();
    g_isOstrel = true;
    const int before = Debug_TagCount();
    Val event = Call(F_DebugEvent, {"SomeMarker"});
    FreeArrays({&event});
    EXPECT_EQ(Debug_TagCount(), before + 1);
    // Tags past 4,096 are dropped.
    for (int i = 0; i < 5000; ++i) Debug_AddTag(2, "tag %d", i);
    EXPECT_EQ(Debug_TagCount(), 4096);
}

TEST_F(DebugLinkTest, GameStructureSectionsInOrder)
{
    // One object with no events is enough to fill the object section.
    Object_Init();
    const int object = Object_Add();
    auto replies = Send(Request(2).Done());
    ASSERT_EQ(replies.size(), 1u);
    Reply r = replies[0];
    EXPECT_EQ(r.U32(), 0xBE11C0DEu);
    EXPECT_EQ(r.U32(), r.b.size());
    EXPECT_EQ(r.U32(), 2u);
    // Each section opens with a four-byte marker word. The first one, the version marker, is
    // followed by format 17 and the platform number.
    EXPECT_EQ(r.U32(), 0x5645525Fu);
    EXPECT_EQ(r.U32(), 17u);
    EXPECT_EQ(r.U32(), uint32_t(Vexlo_GetPlatform_DoWork()));
    // The code section is a count of (index, name) pairs.
    EXPECT_EQ(r.U32(), 0x434F4445u);
    for (uint32_t n = r.U32(); n > 0; --n) {
        r.U32();
        r.Str();
    }
    EXPECT_EQ(r.U32(), 0x4F424A5Fu);
    ASSERT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), uint32_t(object));
    // Skips the object's 20 bytes of fixed fields to reach its name.
    r.pos += 20;
    EXPECT_EQ(r.Str().rfind("__VXInternalObject__", 0), 0u);
    for (int type = 0; type < 15; ++type) EXPECT_EQ(r.U32(), 0u) << type;  // no events: fifteen zero counts
    EXPECT_EQ(r.U32(), 0x53435254u);
    // Loops over the one marker that follows the script names.
    for (const uint32_t marker : {0x46554E43u}) {
        for (uint32_t n = r.U32(); n > 0; --n) r.Str();  // scripts (none here), then the marker
        EXPECT_EQ(r.U32(), marker);
    }
    // Built-in function names, followed by a count of (index, name) pairs.
    for (uint32_t n = r.U32(); n > 0; --n) r.Str();  // built-in function names
    for (uint32_t n = r.U32(); n > 0; --n) {
        r.U32();
        r.Str();
    }
    // The last two sections, both with a count of 0, end the reply.
    EXPECT_EQ(r.U32(), 0x43434F44u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0x544D4C4Eu);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_TRUE(r.AtEnd());
    // The object table is freed by hand and g_ObjectNumber reset, so later tests see no objects.
    delete Object_Data(object);
    delete g_ObjectHash;
    g_ObjectHash = nullptr;
    g_ObjectNumber = 0;
}

TEST_F(DebugLinkTest, CreationCodeListsPlacedInstancesWithTheirNames)
{
    // g_fVXC is saved, set for this test and restored at the end.
    const bool savedVXC = g_fVXC;
    g_fVXC = true;
    Room_Init();
    const int first = Room_Add(), second = Room_Add();
    CRoom* a = Room_Data(first);
    CRoom* b = Room_Data(second);
    // Only the first room gets a room creation code, entry 40.
    a->m_pCreationCode = Code_GetEntry(Code_CreateEntry(40, false));
    struct Placed {
        CRoom* room;
        int code;  // code index of its creation code, -1 none
        int id;
    };
    // Listed: ids 0 and up with creation code. Not listed: no code, a negative id.
    const Placed placed[] = {{a, 41, 100001}, {a, -1, 100002}, {a, 42, -5}, {a, 43, 100004}, {b, 44, 100005}};
    for (const Placed& p : placed) {
        // An instance record is added, then its id and creation-code entry are overwritten as
        // listed.
        p.room->AddInstanceToStorage(0, 0, 0);
        VXRoomInstance* r = p.room->m_pInstanceRecords->records[p.room->m_pInstanceRecords->count - 1];
        r->id = p.id;
        r->creationCode = p.code >= 0 ? Code_CreateEntry(uint32_t(p.code), false) : -1;
    }
    // The debug-info file's instance names: two of them; the third instance listed has none.
    // Texts at 0 and 8, words holding their offsets at 16 and 20, the list at 24.
    std::vector<uint8_t> file(36, 0);
    // Layout: "first" at 0 and "second" at 8. The words at 16 and 20 hold the offsets 0 and 8, and
    // the list at 24 is {2, 16, 20}: a count, then the offsets of those two words.
    std::memcpy(file.data(), "first\0\0\0second\0", 15);
    const uint32_t words[] = {0u, 8u, 2u, 16u, 20u};
    std::memcpy(file.data() + 16, words, sizeof words);
    // The base and length let the link check every name reference against the 36-byte file.
    g_pDEBUGBaseAddress = file.data();
    g_DEBUGLength = uint32_t(file.size());
    ASSERT_TRUE(DebugInstNames_Load(file.data() + 24, 12, file.data()));

    auto replies = Send(Request(2).Done());
    ASSERT_EQ(replies.size(), 1u);
    Reply r = replies[0];
    // The last two sections: creation code, then timelines (none).
    const uint8_t marker[] = {0x44, 0x4F, 0x43, 0x43};
    auto at = std::find_end(r.b.begin(), r.b.end(), std::begin(marker), std::end(marker));
    ASSERT_NE(at, r.b.end());
    r.pos = size_t(at - r.b.begin()) + 4;
    // Both rooms are listed, each with its name, room code and a u64.
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.Str(), Room_Name(first));
    EXPECT_EQ(r.U32(), 40u);
    r.U64();
    // In the first room, 41 and 43 are listed; 100002 has no code and -5 is negative. Names go by
    // listing order: the first gets "first" and the second "second".
    ASSERT_EQ(r.U32(), 2u);
    for (const auto& [code, name, id] : {std::tuple{41u, "first", 100001u}, {43u, "second", 100004u}}) {
        EXPECT_EQ(r.U32(), code);
        EXPECT_EQ(r.U64(), 0u);  // compiled code: no bytecode handle
        EXPECT_EQ(r.Str(), name);
        EXPECT_EQ(r.U32(), id);
    }
    EXPECT_EQ(r.Str(), Room_Name(second));
    // The all-ones word stands in the room code field of a room without creation code.
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);  // no room creation code
    ASSERT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 44u);
    r.U64();
    // The third instance listed asks for name slot 2, but the table holds only 2 names.
    EXPECT_EQ(r.Str(), "<null>");  // past the end of the name table
    EXPECT_EQ(r.U32(), 100005u);
    EXPECT_EQ(r.U32(), 0x544D4C4Eu);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_TRUE(r.AtEnd());
    // A name reference outside the file names nothing.
    const uint32_t outside = 1000;
    // Offset 32 holds the reference to the second name's word; 1000 points outside the 36-byte
    // file.
    std::memcpy(file.data() + 32, &outside, 4);
    const std::vector<uint8_t> again = Send(Request(2).Done()).at(0).b;
    const std::string reply(again.begin(), again.end());
    // Names as the wire carries them: a length word, then the text and its zero.
    EXPECT_NE(reply.find(std::string("\6\0\0\0first\0", 10)), std::string::npos);
    EXPECT_EQ(reply.find(std::string("\7\0\0\0second\0", 11)), std::string::npos);

    DebugInfo_Free();
    a->m_pCreationCode = nullptr;
    Room_Free();
    testsupport::FreeCodeEntries();
    g_fVXC = savedVXC;
}

// ---- Buffers ----

TEST_F(DebugLinkTest, BufferWindows)
{
    // A 3000-byte fixed buffer with byte 2048 marked, and an empty growable one.
    const int big = CreateBuffer(3000, eBuffer_Format_Fixed, 1);
    const int empty = CreateBuffer(0, eBuffer_Format_Grow, 1);
    GetIBuffer(big)->m_Data[2048] = 0x5A;
    // The request itself takes the lowest free slot while it is answered.
    int own = 0;
    while (GetIBuffer(own) != nullptr) ++own;
    // Four (id, word) entries. The big buffer answers with id, size 3000, format, alignment 1, a
    // skipped word, then window offset 2048 and length 952 = 3000 - 2048, followed by those bytes.
    Reply r = Data(Request(16).U32(4).U32(big).U32(5).U32(empty).U32(0).U32(own).U32(0).U32(9999).U32(0), 16);
    EXPECT_EQ(r.U32(), 4u);
    EXPECT_EQ(r.U32(), uint32_t(big));
    EXPECT_EQ(r.U32(), 3000u);
    EXPECT_EQ(r.U32(), uint32_t(eBuffer_Format_Fixed));
    EXPECT_EQ(r.U32(), 1u);
    r.U32();
    EXPECT_EQ(r.U32(), 2048u);
    EXPECT_EQ(r.U32(), 952u);
    EXPECT_EQ(r.b[r.pos], 0x5A);
    r.pos += 952;
    // The empty buffer's window has offset and length 0; its size word says how many bytes to
    // skip.
    EXPECT_EQ(r.U32(), uint32_t(empty));
    const uint32_t size = r.U32();
    r.U32();
    r.U32();
    r.U32();
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);
    r.pos += size;
    // The request's own slot and the unknown 9999 both answer only the id and an all-ones word.
    EXPECT_EQ(r.U32(), uint32_t(own));
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
    EXPECT_EQ(r.U32(), 9999u);
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);
    EXPECT_TRUE(r.AtEnd());
    // The slot taken while answering is free again afterwards.
    EXPECT_EQ(GetIBuffer(own), nullptr);
    FreeIBuffer(big);
    FreeIBuffer(empty);
}

// ---- Textures ----

TEST_F(DebugLinkTest, TexturePixelsOnlyForRgba8)
{
    // The texture and surface tests need a live OpenGL context.
    ASSERT_TRUE(testsupport::OpenGLContext());
    const int rgba = GR_Texture_Create_Empty(4, 2, true, false, eTextureFormat_A8R8G8B8);
    // Format 12 is not A8R8G8B8, so this texture gets no pixels.
    const int r8 = GR_Texture_Create_Empty(4, 2, true, false, 12);
    ASSERT_GE(rgba, 0);
    ASSERT_GE(r8, 0);
    // Pairs of (id, 1) name textures and (id, 0) name surfaces; 99999 is asked for as both.
    Reply r = Data(Request(18).U32(4).U32(rgba).U32(1).U32(r8).U32(1).U32(99999).U32(1).U32(99999).U32(0), 18);
    EXPECT_EQ(r.U32(), 4u);
    EXPECT_EQ(r.S32(), rgba);
    EXPECT_EQ(r.S32(), -1);  // a texture request names no surface
    EXPECT_EQ(r.U32(), 4u);
    EXPECT_EQ(r.U32(), 2u);
    // 4 x 2 pixels at 4 bytes each gives 32 bytes.
    EXPECT_EQ(r.U32(), 32u);
    r.pos += 32;
    EXPECT_EQ(r.S32(), -1);  // not rgba8unorm
    EXPECT_EQ(r.S32(), -1);  // no such texture
    EXPECT_EQ(r.S32(), -1);  // no such surface
    EXPECT_TRUE(r.AtEnd());
    GR_Texture_Free(rgba);
    GR_Texture_Free(r8);
    // Surfaces: an rgba8unorm one answers with its pixels and both ids, another format with -1.
    const int plain = GR_Surface_Create(2, 3, -1, 6);
    const int other = GR_Surface_Create(2, 2, -1, 9);
    ASSERT_GE(plain, 0);
    ASSERT_GE(other, 0);
    ASSERT_NE(GR_Surface_Get_Format(other), 6);
    Reply s = Data(Request(18).U32(2).U32(plain).U32(0).U32(other).U32(0), 18);
    EXPECT_EQ(s.U32(), 2u);
    // A surface answers with its texture's id and then its own.
    EXPECT_EQ(s.S32(), GR_Surface_Get_Texture(plain));
    EXPECT_EQ(s.S32(), plain);
    EXPECT_EQ(s.U32(), 2u);
    EXPECT_EQ(s.U32(), 3u);
    // 2 x 3 pixels at 4 bytes each gives 24 bytes.
    EXPECT_EQ(s.U32(), 24u);
    s.pos += 24;
    EXPECT_EQ(s.S32(), -1);
    EXPECT_TRUE(s.AtEnd());
    GR_Surface_Free(plain, true);
    GR_Surface_Free(other, true);
}

// ---- Data-structure slices and changes ----

struct Slice {
    uint32_t size, n;
};

// Asks for one structure's slice and skips the echoed count, kind and index. The start is echoed
// with a negative value as 0. A size of all ones means no such structure, and then no element
// count follows.
Slice ReadSlice(uint32_t kind, int index, int start)
{
    Reply r = Data(Request(13).U32(1).U32(kind).U32(uint32_t(index)).U32(uint32_t(start)), 13);
    r.U32();
    r.U32();
    r.U32();
    EXPECT_EQ(r.U32(), uint32_t(start < 0 ? 0 : start));
    const uint32_t size = r.U32();
    if (size == 0xFFFFFFFF) return {size, 0};
    return {size, r.U32()};
}

TEST_F(DebugLinkTest, ListAndGridSlices)
{
    // The small list ends up with 50 elements (0 to 49) and the large one with 51.
    Val small = Call(F_DsListCreate, {}), large = Call(F_DsListCreate, {});
    for (int i = 0; i < 51; ++i) {
        if (i < 50) Call(F_DsListAdd, {small, i});
        Call(F_DsListAdd, {large, i});
    }
    // Start -1 sends a whole list only up to 50 elements: 50 for small and 0 for large. Start 45
    // sends the rest, 5 and 6. Start 60 is past the end, and 777 is no list.
    const struct {
        int index, start;
        uint32_t size, n;
    } lists[] = {{int(Num(small)), -1, 50, 50}, {int(Num(large)), -1, 51, 0}, {int(Num(small)), 45, 50, 5},
                 {int(Num(large)), 45, 51, 6}, {int(Num(small)), 60, 50, 0}, {777, 0, 0xFFFFFFFF, 0}};
    for (const auto& c : lists) {
        const Slice s = ReadSlice(0, c.index, c.start);
        EXPECT_EQ(s.size, c.size) << c.index << " " << c.start;
        EXPECT_EQ(s.n, c.n) << c.index << " " << c.start;
    }
    // Two grids, 20 and 21 columns wide, both 20 rows high.
    Val g20 = Call(F_DsGridCreate, {20, 20}), g21 = Call(F_DsGridCreate, {21, 20});
    // Start -1 sends a whole grid only up to 20 columns, so the 21-column grid gets 0. A start
    // sends one column, even 25, which lies past the 20-wide edge.
    const struct {
        int index, start;
        uint32_t columns;
    } grids[] = {{int(Num(g20)), -1, 20}, {int(Num(g21)), -1, 0}, {int(Num(g20)), 3, 1}, {int(Num(g20)), 25, 1}};
    for (const auto& c : grids) {
        Reply r = Data(Request(13).U32(1).U32(5).U32(uint32_t(c.index)).U32(uint32_t(c.start)), 13);
        // Skips the 16 bytes of echo and the two words after them to reach the column count.
        r.pos += 16;
        r.U32();
        r.U32();
        EXPECT_EQ(r.U32(), c.columns);
        // Every announced column holds 20 cells (undefined past the grid's edge).
        uint32_t cells = 0;
        while (!r.AtEnd()) {
            const uint32_t kind = r.U32();
            // Only real cells carry an 8-byte value; every other kind is its kind word alone.
            if (kind == VALUE_REAL) r.F64();
            ++cells;
        }
        EXPECT_EQ(cells, c.columns * 20);
    }
}

TEST_F(DebugLinkTest, QueueStackAndPokes)
{
    // Five values in, two out, leaves 3, 4 and 5, with the head at 3.
    Val q = Call(F_DsQueueCreate, {});
    for (int i = 1; i <= 5; ++i) Call(F_DsQueueEnqueue, {q, i});
    Call(F_DsQueueDequeue, {q});
    Call(F_DsQueueDequeue, {q});
    Reply r = Data(Request(13).U32(1).U32(3).U32(uint32_t(Num(q))).U32(0xFFFFFFFF), 13);
    r.pos += 16;
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U32(), 3u);
    r.U32();
    EXPECT_EQ(r.F64(), 3.0);  // the head
    // Element 0 of a change is the current head.
    Reply ok = Data(Request(17).U32(3).U32(uint32_t(Num(q))).U32(0).U32(0).U32(0).F64(42), 17);
    EXPECT_EQ(ok.U32(), 1u);
    EXPECT_EQ(Num(Call(F_DsQueueHead, {q})), 42.0);

    Val s = Call(F_DsStackCreate, {});
    Call(F_DsStackPush, {s, 1});
    Call(F_DsStackPush, {s, 2});
    // Value kind 1 carries a string instead of a real.
    Reply poke = Data(Request(17).U32(2).U32(uint32_t(Num(s))).U32(0).U32(0).U32(1).Str("top"), 17);
    EXPECT_EQ(poke.U32(), 1u);
    EXPECT_EQ(Text(Call(F_DsStackTop, {s})), "top");

    Val g = Call(F_DsGridCreate, {2, 2});
    // Cell (1, 1) of a 2 x 2 grid is accepted. Column 2, stack elements 2 and -1 of two, the
    // missing list 99 and the unknown kind 9 are all refused with 0.
    const struct {
        uint32_t kind;
        int index, x, y;
        uint32_t result;
    } pokes[] = {{5, int(Num(g)), 1, 1, 1}, {5, int(Num(g)), 2, 0, 0}, {2, int(Num(s)), 2, 0, 0},
                 {2, int(Num(s)), -1, 0, 0}, {0, 99, 0, 0, 0}, {9, 0, 0, 0, 0}};
    for (const auto& c : pokes) {
        Reply p = Data(Request(17).U32(c.kind).U32(uint32_t(c.index)).U32(uint32_t(c.x)).U32(uint32_t(c.y)).U32(0).F64(7), 17);
        EXPECT_EQ(p.U32(), c.result) << c.kind << " " << c.x;
    }
}

// ---- Variables and instances ----

TEST_F(DebugLinkTest, GlobalsSkipMethodsAndShiftIds)
{
    VXObjectBase* saved = g_pGlobal;
    // A fresh global struct holds variable 100012 set to 5 and 100013 set to a method.
    g_pGlobal = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    RValue* twelve = g_pGlobal->InternalGetVXVar(100012);
    *twelve = RealRValue(5);
    VXObjectBase* method = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_SCRIPTREF, false);
    RValue* m = g_pGlobal->InternalGetVXVar(100013);
    m->pObj = method;
    m->flags = 0;
    m->kind = VALUE_OBJECT;
    std::vector<uint8_t> out;
    DbgWriter w(out);
    // Ids are reported less 100000, so 100012 shows as 12; the method at 13 is left out.
    VM::GetGlobalVariables(w, true);
    Reply r{out};
    const uint32_t n = r.U32();
    bool sawTwelve = false, sawMethod = false;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t id = r.S32();
        const uint32_t kind = r.U32();
        if (kind == VALUE_REAL) r.F64();
        if (id == 12) sawTwelve = true;
        if (id == 13) sawMethod = true;
    }
    EXPECT_TRUE(sawTwelve);
    EXPECT_FALSE(sawMethod);
    // The real global struct is put back before the next query.
    g_pGlobal = saved;
    // Without an activation the paused state starts with the all-ones marker, then the globals.
    std::vector<uint8_t> state;
    DbgWriter sw(state);
    VM::GetRuntimeState(sw, 0);
    Reply s{state};
    EXPECT_EQ(s.U64(), ~uint64_t(0));
    EXPECT_EQ(s.U32(), 0u);  // globals disabled
}

TEST_F(DebugLinkTest, InstanceWithoutBodySendsZeroPhysics)
{
    // An instance at (10, 20) with no physics body.
    auto* inst = new CInstance(10.0f, 20.0f, 100007, 0, false);
    g_ID2Instance.Insert(100007, inst);
    // The reply echoes the first two words, then holds one instance record.
    Reply r = Data(Request(7).U32(2).U32(100007).U32(5), 7);
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 100007u);
    ASSERT_EQ(r.U32(), 1u);
    // Items are numbered from 1 at four bytes each, so item k lies at record + 4 * (k - 1).
    const size_t record = r.pos;
    EXPECT_EQ(r.U32(), 100007u);
    r.U32();
    EXPECT_EQ(r.F32(), 10.0f);
    EXPECT_EQ(r.F32(), 20.0f);
    // Items 57 to 74 (each four bytes) are zero.
    for (int item = 57; item <= 74; ++item) {
        r.pos = record + 4 * (item - 1);
        EXPECT_EQ(r.U32(), 0u) << item;
    }
    g_ID2Instance.Delete(100007, inst);
    VXObjectBase::Free(inst, false);
}

// The handle a reply carries for an array or object value.
uint64_t HandleOf(void* target, uint32_t kind)
{
    // Writes the value as a reply would, to learn the handle the link issues for it.
    RValue v;
    v.ptr = target;
    v.flags = 0;
    v.kind = kind;
    std::vector<uint8_t> out;
    DbgWriter w(out);
    VM::WriteRValueToBuffer(&v, w);
    Reply written{out};
    EXPECT_EQ(written.U32(), kind);
    return written.U64();
}

TEST_F(DebugLinkTest, HandlesNameOnlyWhatWasIssued)
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    const uint64_t handle = HandleOf(array, VALUE_ARRAY);
    // The issued handle is not the raw address.
    EXPECT_NE(handle, reinterpret_cast<uint64_t>(array));
    // The issued handle resolves. The raw address is echoed with 0 elements, and the skip passes
    // over the first array's fields.
    Reply arrays = Data(Request(12).U32(2).U64(handle).U32(0).U64(reinterpret_cast<uint64_t>(array)).U32(0), 12);
    EXPECT_EQ(arrays.U32(), 2u);
    EXPECT_EQ(arrays.U64(), handle);
    arrays.pos += 12;
    EXPECT_EQ(arrays.U64(), reinterpret_cast<uint64_t>(array));
    EXPECT_EQ(arrays.U32(), 0u);  // an address is no handle
    // A struct handle that was never issued answers with zero entries.
    Reply structs = Data(Request(8).U32(1).U64(0xDEADBEEF), 8);
    structs.U32();
    structs.U64();
    EXPECT_EQ(structs.U32(), 0u);
    // Breakpoints at addresses that were never issued are refused without a touch.
    Send(Request(9).U32(2).U64(0x7FFF12345678).U32(1).U64(handle).U32(1).Done());
    EXPECT_TRUE(bDebug_GotBreakpoints);
    // Issued handles are cleared, so they cannot resolve in later tests.
    DbgHandles::Clear();
}

// Property getter that always yields the real 7.
VXRValue& Seven(CInstance*, CInstance*, VXRValue& result, int, VXRValue**)
{
    FREE_RValue(&result);
    result.val = 7.0;
    result.flags = 0;
    result.kind = VALUE_REAL;
    return result;
}

// Property getter that raises an error; the struct view shows such a property as undefined.
VXRValue& Fails(CInstance*, CInstance*, VXRValue& result, int, VXRValue**)
{
    VXError("this property cannot be read");
    return result;
}

TEST_F(DebugLinkTest, StructsShowPropertiesByTheirGetters)
{
    VXObjectBase* obj = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    // One plain member and two properties, each read through its getter.
    obj->Add("dbg_plain", 5.0, 7);
    obj->SetProperty("dbg_prop", false, Seven, nullptr, 7);
    obj->SetProperty("dbg_fails", false, Fails, nullptr, 7);
    const uint64_t handle = HandleOf(obj, VALUE_OBJECT);
    Reply r = Data(Request(8).U32(1).U64(handle), 8);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U64(), handle);
    ASSERT_EQ(r.U32(), 1u);
    std::map<std::string, std::string> seen;
    // The loop also stops at the reply's end, so a wrong count cannot read past it.
    for (uint32_t n = r.U32(); n > 0 && !r.AtEnd(); --n) {
        const std::string name = r.Str();
        const uint32_t kind = r.U32();
        seen[name] = kind == VALUE_REAL ? "real:" + std::to_string(int(r.F64())) : "kind:" + std::to_string(kind);
    }
    EXPECT_TRUE(r.AtEnd());
    EXPECT_EQ(seen["dbg_plain"], "real:5");
    EXPECT_EQ(seen["dbg_prop"], "real:7");
    EXPECT_EQ(seen["dbg_fails"], "kind:" + std::to_string(VALUE_UNDEFINED));
    DbgHandles::Clear();
    VXObjectBase::Free(obj, false);
}

TEST_F(DebugLinkTest, WatchesThatCannotRunAnswerUnableToEvaluate)
{
    // Watch 77, with source text and 8 zero bytes of code. Code that cannot run answers the string
    // "Unable to evaluate" under the watch's id.
    Request watch(10);
    watch.U32(1).U32(77).Str("x + 1");
    watch.U32(8).U64(0);           // 8 bytes of code
    watch.U32(0).U32(0).U32(0).U32(0);  // no variables, functions, strings or exits
    Reply r = Data(watch, 10);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 77u);
    EXPECT_EQ(r.U32(), uint32_t(VALUE_STRING));
    EXPECT_EQ(r.Str(), "Unable to evaluate");
    // A patch outside the code, and a string table past its bound, refuse the request.
    Request outside(10);
    // The fixup puts a 4-byte patch at offset 6 of 8 bytes of code; 6 + 4 exceeds 8.
    outside.U32(1).U32(1).Str("y").U32(8).U64(0).U32(1).Str("y").U32(1).U32(0).U32(6).U32(0).U32(0).U32(0);
    EXPECT_TRUE(Send(outside.Done()).empty());
    Request huge(10);
    // A string table of 70000 entries is past the bound.
    huge.U32(1).U32(1).Str("z").U32(0).U32(0).U32(0).U32(70000);
    EXPECT_TRUE(Send(huge.Done()).empty());
}

// ---- The server over a real socket ----

TEST_F(DebugLinkTest, PortsAreTriedUpToFive)
{
    // A base with its following ports free. Holding the base moves the server to base + 1.
    const int base = FreeBase();
    const int held = Hold(base);
    g_DebuggerServerPort = base;
    auto* one = new DbgServer(true);
    EXPECT_TRUE(one->Init());
    EXPECT_EQ(g_DebuggerServerPort, base + 1);
    delete one;
    std::vector<int> all = {held};
    // With base to base + 4 all held, Init fails after trying five ports and leaves the port at
    // base + 4.
    for (int p = base + 1; p < base + 5; ++p) all.push_back(Hold(p));
    g_DebuggerServerPort = base;
    auto* none = new DbgServer(true);
    EXPECT_FALSE(none->Init());
    EXPECT_EQ(g_DebuggerServerPort, base + 4);
    delete none;
    for (int fd : all) ::close(fd);
}

TEST_F(DebugLinkTest, OutsideClientOverTheLoopback)
{
    // With no sink, replies go over the socket.
    g_DbgReplySink = nullptr;
    ASSERT_TRUE(OpenServer());
    Debug_BufferOutput("console line\n");
    Debug_AddTag(1, "Show error");
    g_isOstrel = true;
    g_curRoomFPS = 42.5f;
    // Each client step's results are keyed by the step's position: R sends and reads a reply, N
    // only sends, P polls, W waits that many milliseconds, and C closes.
    Client c({std::to_string(g_DebuggerServerPort), "1", "R:" + Request(15).Hex(), "R:" + Request(1).U32(4242).U32(0).Hex(),
              "N:" + Request(3).Hex(), "N:" + Request(3).Hex(), "N:" + Request(4).Hex(), "R:" + Request(21).Hex(),
              "R:" + Request(2).Hex(), "N:" + Request(20).Hex(), "W:200", "C"});
    TickUntilDone(c);
    EXPECT_EQ(c.Get("error"), "<none>");
    // 24 hex digits are the 12 bytes of confirmation.
    EXPECT_EQ(c.Get("confirmation").size(), 24u);
    EXPECT_EQ(c.Get("reply0"), "dec011be100000000f000000ffffffff");
    EXPECT_EQ(c.Get("status1.echo"), "4242");
    EXPECT_EQ(c.Get("status1.paused"), "0");
    EXPECT_EQ(c.Get("status1.tags"), "1=Show error");
    EXPECT_EQ(c.Get("status1.output"), "console line\\n");
    EXPECT_NE(c.Get("status1.used"), "0");
    // A sample a tick of the running game, up to 128.
    const std::string samples = c.Get("status1.samples");
    // Every sample is 42.5, since the frame rate never changes.
    EXPECT_EQ(samples.substr(0, 4), "42.5") << samples;
    EXPECT_EQ(samples.find_first_not_of("42.5,"), std::string::npos) << samples;
    // At most 128 samples means at most 127 commas.
    EXPECT_LE(std::count(samples.begin(), samples.end(), ','), 127);
    EXPECT_EQ(c.Get("reply5"), "dec011be0c00000000000000");
    const std::string structure = c.Get("reply6");
    // Header, then the VER_ marker (spelled in reverse on the wire) and format version 17.
    EXPECT_EQ(structure.substr(0, 8), "dec011be");
    char version[40];
    // The expected hex holds command 2, the marker, the version 17 (0x11) and the platform byte.
    std::snprintf(version, sizeof version, "020000005f52455611000000%02x000000", Vexlo_GetPlatform_DoWork());
    EXPECT_EQ(structure.substr(16, 32), version);
    EXPECT_NE(structure.find("45444f43"), std::string::npos);  // CODE
    EXPECT_NE(structure.find("4e4c4d54"), std::string::npos);  // TMLN
    EXPECT_FALSE(Run_Paused);  // paused twice, resumed once
    // The quit command kept the server while connected; the tick after the close removed it.
    EXPECT_EQ(g_pServer, nullptr);
    EXPECT_FALSE(DebuggerIsConnected());
}

TEST_F(DebugLinkTest, PausedStateListsSurfacesAndTextures)
{
    ASSERT_TRUE(testsupport::OpenGLContext());
    // Two surfaces in format 6, both rgba8unorm.
    const int a = GR_Surface_Create(8, 4, -1, 6);
    const int b = GR_Surface_Create(2, 2, -1, 6);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    g_DbgReplySink = nullptr;
    ASSERT_TRUE(OpenServer());
    // Running, then paused with the surface bit (4), then paused without it.
    Client c({std::to_string(g_DebuggerServerPort), "0", "R:" + Request(11).U32(4).Hex(), "N:" + Request(3).Hex(),
              "R:" + Request(11).U32(4).Hex(), "R:" + Request(11).U32(0).Hex(), "N:" + Request(4).Hex(), "C"});
    TickUntilDone(c);
    EXPECT_EQ(c.Get("error"), "<none>");
    // The first update is answered while the game is running.
    EXPECT_EQ(c.Get("update0.paused"), "0");
    EXPECT_EQ(c.Get("update0.left"), "0");
    EXPECT_EQ(c.Get("update2.paused"), "1");
    EXPECT_EQ(c.Get("update2.activation"), "none");
    const std::string surfaces = c.Get("update2.surfaces");
    for (int id : {a, b}) {
        const std::string pair = std::to_string(id) + ":" + std::to_string(GR_Surface_Get_Texture(id));
        EXPECT_NE(("," + surfaces + ",").find("," + pair + ","), std::string::npos) << surfaces;
    }
    // Each surface appears exactly once in the list.
    EXPECT_EQ(std::count(surfaces.begin(), surfaces.end(), ':'), Surface_Count());
    const std::string textures = "," + c.Get("update2.textures") + ",";
    EXPECT_NE(textures.find("," + std::to_string(GR_Surface_Get_Texture(a)) + ","), std::string::npos) << textures;
    EXPECT_EQ(c.Get("update2.error"), "");
    EXPECT_EQ(c.Get("update2.left"), "0");
    // Without bit 4, no surfaces or textures are listed.
    EXPECT_EQ(c.Get("update3.surfaces"), "");
    EXPECT_EQ(c.Get("update3.textures"), "");
    EXPECT_EQ(c.Get("update3.left"), "0");
    EXPECT_FALSE(Run_Paused);
    GR_Surface_Free(a, true);
    GR_Surface_Free(b, true);
}

TEST_F(DebugLinkTest, TheSwitchOpensTheLinkAndFeedsItTheConsole)
{
    g_DbgReplySink = nullptr;
    g_DebuggerServerPort = FreeBase();
    // The switch makes Init open the server, and it is cleared again at once.
    g_bRemoteDebugSwitch = true;
    Debug_InitRemoteInterface();
    g_bRemoteDebugSwitch = false;
    ASSERT_NE(g_pServer, nullptr);
    // Console output reaches the link's buffer through the hook that Init installed.
    rel_csol->Output("from the console %d\n", 7);
    Client c({std::to_string(g_DebuggerServerPort), "0", "R:" + Request(1).U32(5).U32(0).Hex(), "C"});
    TickUntilDone(c);
    EXPECT_EQ(c.Get("status0.echo"), "5");
    EXPECT_NE(c.Get("status0.output").find("from the console 7\\n"), std::string::npos) << c.Get("status0.output");
    // Once read it is gone.
    Client again({std::to_string(g_DebuggerServerPort), "0", "R:" + Request(1).U32(6).U32(0).Hex(), "C"});
    TickUntilDone(again);
    EXPECT_EQ(again.Get("status0.output").find("from the console"), std::string::npos);
    Debug_ShutdownRemoteInterface();
    // The console hook is cleared, so later output does not go to a closed link.
    g_pConsoleOutputHook = nullptr;
}

// The outside UDP listener beside the debugger client.
std::string AnnounceListener()
{
    // The listener script sits in the client's directory; everything after the last slash is
    // replaced.
    std::string path = VX_DEBUG_CLIENT;
    return path.replace(path.rfind('/') + 1, std::string::npos, "dbg_announce_listen.py");
}

TEST_F(DebugLinkTest, AnnouncementGoesOutEveryHalfSecondUntilALogin)
{
    g_DbgReplySink = nullptr;
    g_DebuggerServerPort = FreeBase();
    g_bRemoteDebugSwitch = true;
    // Without an address there is no announcement.
    Debug_InitRemoteInterface();
    ASSERT_NE(g_pServer, nullptr);
    // With no address set, no announcement socket is made.
    DebuggerCreateIPSocket();
    EXPECT_EQ(DebuggerIPSocket(), -1);
    Debug_ShutdownRemoteInterface();

    // The switch names the port; the address is the loopback the server listens on.
    nettest::Peer listener({"3", "3"}, AnnounceListener().c_str());
    ASSERT_TRUE(listener.WaitFor("port"));
    g_DebuggerAnnouncePort = std::stoi(listener.Get("port"));
    Debug_InitRemoteInterface();
    g_bRemoteDebugSwitch = false;
    // The announce port is reset, so later tests open no announcement.
    g_DebuggerAnnouncePort = 0;
    ASSERT_NE(g_pServer, nullptr);
    EXPECT_STREQ(g_pszDebuggerIP, "127.0.0.1");
    const int id = DebuggerIPSocket();
    ASSERT_GE(id, 0);
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!listener.Done() && std::chrono::steady_clock::now() < until) {
        TickDebugger();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(listener.Get("error"), "<none>");
    ASSERT_EQ(listener.Get("count"), "3");
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(listener.Get("magic" + n), "deadc0de");
        EXPECT_EQ(listener.Get("header" + n), "12");
        EXPECT_EQ(listener.Get("payload" + n), "LBI:Zpfr");
        EXPECT_EQ(listener.Get("size" + n), "20");  // no terminating zero
    }
    // Ticks every 2 ms, datagrams no closer than half a second (less what a busy receiver adds).
    const int gap1 = std::stoi(listener.Get("gap1")), gap2 = std::stoi(listener.Get("gap2"));
    EXPECT_GE(gap1, 300);
    EXPECT_GE(gap2, 300);
    // Three datagrams make two gaps: each at least 300 ms and together at least 900 ms.
    EXPECT_GE(gap1 + gap2, 900);

    // A debugger's login ends the announcement and frees its socket.
    Client c({std::to_string(g_DebuggerServerPort), "0", "R:" + Request(15).Hex(), "C"});
    TickUntilDone(c);
    EXPECT_EQ(c.Get("reply0"), "dec011be100000000f000000ffffffff");
    // The login took the announcement's socket slot away.
    EXPECT_EQ(DebuggerIPSocket(), -1);
    EXPECT_EQ(SocketOfSlot(id), nullptr);
    // A second listener on g_DebuggerIPPort must hear nothing after the login.
    nettest::Peer quiet({"1", "1.2"}, AnnounceListener().c_str());
    ASSERT_TRUE(quiet.WaitFor("port"));
    g_DebuggerIPPort = std::stoi(quiet.Get("port"));
    while (!quiet.Done()) {
        TickDebugger();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(quiet.Get("count"), "0");
    // The address is cleared for later tests.
    g_pszDebuggerIP = nullptr;
}

TEST_F(DebugLinkTest, ClosingTheSocketResumesTheGame)
{
    g_DbgReplySink = nullptr;
    ASSERT_TRUE(OpenServer());
    static int resets = 0;
    resets = 0;
    // Counts how often a disconnect resets the breakpoints.
    g_DebuggerVMHooks.resetBreakpoints = [] { ++resets; };
    Client c({std::to_string(g_DebuggerServerPort), "0", "N:" + Request(3).Hex(), "R:" + Request(15).Hex(),
              "N:0102030405060708", "C"});
    const auto until = std::chrono::steady_clock::now() + 20s;
    bool sawPaused = false;
    while (!c.Done() && std::chrono::steady_clock::now() < until) {
        TickDebugger();
        // The pause is caught at whichever tick it happens.
        sawPaused |= Run_Paused;
        std::this_thread::sleep_for(2ms);
    }
    // Extra ticks until the link notices the close.
    for (int i = 0; i < 50 && DebuggerIsConnected(); ++i) {
        TickDebugger();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(sawPaused);
    EXPECT_FALSE(Run_Paused);
    EXPECT_FALSE(DebuggerIsConnected());
    // The close reset the breakpoints exactly once.
    EXPECT_EQ(resets, 1);
    EXPECT_NE(g_pServer, nullptr);  // no quit: the server stays
    g_DebuggerVMHooks.resetBreakpoints = nullptr;
}

TEST_F(DebugLinkTest, ErrorFormHoldsTheGameForAConnectedDebugger)
{
    g_DbgReplySink = nullptr;
    ASSERT_TRUE(OpenServer());
    // Until a debugger is connected the form is the error window's.
    ASSERT_NE(g_pErrorFormDebugger, nullptr);
    // With no debugger connected, the form is handed back to the error window, which false
    // signals.
    EXPECT_FALSE(g_pErrorFormDebugger("no one listens"));
    // Run_Running is set so that the form waits for the debugger.
    Run_Running = true;
    Client c({std::to_string(g_DebuggerServerPort), "0", "R:" + Request(15).Hex(), "P:1", "R:" + Request(11).U32(0).Hex(),
              "R:" + Request(11).U32(0).Hex(), "N:" + Request(4).Hex(), "C"});
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!DebuggerIsConnected() && !c.Done() && std::chrono::steady_clock::now() < until) {
        TickDebugger();
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(DebuggerIsConnected());
    // Held until the debugger resumes; the form never reached the window.
    EXPECT_FALSE(ShowForm("Something broke\nat line 3", true));
    EXPECT_FALSE(Run_Paused);
    // The error message was cleared once it had been sent.
    EXPECT_EQ(g_pszDebuggerErrorMsg, nullptr);
    TickUntilDone(c);
    EXPECT_EQ(c.Get("poll1"), "paused=1 echo=1");
    // The paused state carries the report once.
    const std::string error = c.Get("update2.error");
    EXPECT_NE(error.find("Something broke"), std::string::npos) << error;
    EXPECT_NE(error.find("at line 3"), std::string::npos) << error;
    EXPECT_EQ(c.Get("update3.error"), "");
    Run_Running = false;
}

TEST_F(DebugLinkTest, BackgroundThreadServesWhileTheMainThreadWaits)
{
    g_DbgReplySink = nullptr;
    ASSERT_TRUE(OpenServer());
    // A background thread ticks the link while this thread only sleeps.
    DebuggerRunBackgroundMessageLoop();
    Client c({std::to_string(g_DebuggerServerPort), "0", "R:" + Request(15).Hex(), "C"});
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!c.Done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    DebuggerStopBackgroundMessageLoop();
    EXPECT_EQ(c.Get("reply0"), "dec011be100000000f000000ffffffff");
}

TEST_F(DebugLinkTest, HeldGameWaitsForAStepOrAResume)
{
    g_DbgReplySink = nullptr;
    ASSERT_TRUE(OpenServer());
    Run_Running = true;
    // A client that never comes must not hold the test: the game's end lets the loop go.
    std::atomic<bool> finished{false};
    // After at most 30 s the watchdog clears Run_Running, which releases any held loop.
    std::thread watchdog([&] {
        for (int i = 0; i < 3000 && !finished; ++i) std::this_thread::sleep_for(10ms);
        Run_Running = false;
    });
    {
        Client c({std::to_string(g_DebuggerServerPort), "0", "R:" + Request(15).Hex(), "N:" + Request(6).U32(2).Hex(),
                  "W:300", "C"});
        g_DebugStepType = -1;
        // Step kind 2 releases the loop with true and records the kind.
        EXPECT_TRUE(DebuggerMessageLoop());
        EXPECT_EQ(g_DebugStepType, 2);
        EXPECT_FALSE(Run_Paused);
        g_DebugStepType = -1;
        while (!c.Done()) TickDebugger();
    }
    // Waits for the first client's disconnect before the second one connects.
    for (int i = 0; i < 50 && DebuggerIsConnected(); ++i) TickDebugger();
    {
        Client c({std::to_string(g_DebuggerServerPort), "0", "R:" + Request(15).Hex(), "N:" + Request(4).Hex(), "W:300",
                  "C"});
        // A resume releases the loop with false and records no step.
        EXPECT_FALSE(DebuggerMessageLoop());
        EXPECT_FALSE(Run_Paused);
        EXPECT_EQ(g_DebugStepType, -1);
        while (!c.Done()) TickDebugger();
    }
    finished = true;
    watchdog.join();
    Run_Running = false;
}

}  // namespace
