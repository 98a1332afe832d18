/*
 * Runs the game's side of the remote debugger link. A TCP server on the debugger port feeds
 * packets to ProcessDebugPacket, which checks the header and dispatches on the command. Queries
 * (instances, structs, watches, data structures, buffers, textures, batches) are answered by a
 * DbgWriter reply whose size word is patched just before sending. Other commands change run state:
 * pause, resume, step, breakpoints, restart, quit. TickDebugger pumps the server once per frame
 * between lifting and rewriting breakpoints, samples the frame rate and sends a UDP announcement.
 * DebuggerMessageLoop pumps while the game is paused, and a background thread can pump during
 * modal waits. Frame samples, event tags and console output pile up until a ping reply drains
 * them.
 */
#include "debug/debug_link.h"

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "buffer/buffer_manager.h"
#include "datafile/header.h"
#include "debug/debug_overlay.h"
#include "debug/debug_state.h"
#include "debug/debug_vm_hooks.h"
#include "debug/debug_wire.h"
#include "draw/graphics_perf.h"
#include "draw/surface.h"
#include "gfx/gl_context.h"
#include "gfx/pixel_transfer.h"
#include "gfx/texture.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "platform/memory_manager.h"
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "net/network_builtins.h"
#include "net/socket_table.h"
#include "net/vx_socket.h"
#include "platform/console.h"
#include "platform/debugger_hooks.h"
#include "platform/heap_query.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "room/room_commands.h"
#include "runner/debug_info.h"
#include "runner/main_loop.h"
#include "runner/run_state.h"
#include "script/function_table.h"
#include "script/interp_debug.h"
#include "script/error.h"
#include "script/exception.h"
#include "script/profiler.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/rvalue.h"
#include "value/variable_names.h"

// Null until Debug_InitRemoteInterface opens a port, and again after shutdown or after a quit
// takes effect.
DbgServer* g_pServer = nullptr;
// Set by the quit command. TickDebugger deletes the server only once no debugger is connected.
bool g_bKillDebugServer = false;
bool bDebug_GotBreakpoints = false;
bool g_bWaitForDebuggerConnect = false;
bool g_bSendDebuggerOutput = false;
// Steady-clock microseconds of the latest tick or paused pump.
int64_t g_DbgLastTickTime = 0;
bool g_DoLineSingleStep = false;
char* g_pszDebuggerErrorMsg = nullptr;
DebuggerVMHooks g_DebuggerVMHooks;
DebuggerRunnerHooks g_DebuggerRunnerHooks;
// Receives replies that have no socket to go to.
void (*g_DbgReplySink)(const uint8_t* data, int size) = nullptr;
const char* g_pszDebuggerIP = nullptr;
int g_DebuggerIPPort = 0;

namespace {

bool g_connected = false;
// Set by the restart command and cleared by Debug_RestartedTarget, which writes the breakpoints
// back into code.
bool g_restartingGame = false;

// Frame-rate samples since the last status reply.
constexpr int kFpsSlots = 128;
// Newer files send every sample; older files keep only g_fpsSum and send the average.
float g_fpsSamples[kFpsSlots];
int g_fpsCount = 0;
float g_fpsSum = 0.0f;

// Event tags.
constexpr int kMaxTags = 4096;
// text is a strdup copy owned by the list until Debug_FreeTags.
struct Tag {
    int kind;
    char* text;
};
Tag* g_tags = nullptr;
int g_tagCount = 0;
int g_tagCapacity = 0;
// Set when kMaxTags is reached and cleared once a ping has sent the tags.
bool g_tagOverflow = false;

// Console output for the debugger; any thread may write to the console.
std::mutex g_outputLock;
constexpr int kOutputSize = 32768;
// Allocated on the first buffered output and kept NUL-terminated; g_outputUsed counts the bytes
// before the NUL.
char* g_output = nullptr;
int g_outputUsed = 0;
// Subtracted from the heap figures together with the server's receive buffer.
int g_DebuggerOutputBufferSize = 0;

// The announcement.
int g_announceSocket = -1;
int64_t g_lastAnnounce = 0;
constexpr int64_t kAnnounceIntervalMicros = 500000;
// Sent without its trailing NUL, as sizeof minus 1 bytes.
constexpr char kAnnouncement[] = "LBI:Zpfr";  // sent without its zero

// The background loop.
CThread* g_thread = nullptr;
Mutex* g_termMutex = nullptr;

// Expression limits: a debugger may not make us hold more than this for one watch.
constexpr uint32_t kMaxExpressionStrings = 65536;
constexpr uint32_t kMaxExpressionStringBytes = 1 << 20;

int64_t NowMicros()
{
    // A steady clock, so that changes to the wall clock do not shift tick times or announcement
    // intervals.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes the whole reply; a debugger that stops reading for 2 s loses it.
void SendAll(vxSocket* socket, const std::vector<uint8_t>& bytes)
{
    if (socket == nullptr) {
        // With no socket the reply goes to the sink, if one is set, and otherwise is dropped.
        if (g_DbgReplySink != nullptr) g_DbgReplySink(bytes.data(), static_cast<int>(bytes.size()));
        return;
    }
    size_t sent = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (sent < bytes.size() && socket->m_Socket >= 0) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE signal.
        const ssize_t n = ::send(socket->m_Socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        // Only would-block and interrupted sends are retried; any other error abandons the rest of
        // the reply.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
        if (std::chrono::steady_clock::now() > until) return;
        // Waits up to 50 ms for the socket to become writable before trying again.
        pollfd p{socket->m_Socket, POLLOUT, 0};
        ::poll(&p, 1, 50);
    }
}

void ClearSingleStep()
{
    // Line -1 and a null script mean no step is in progress.
    g_SingleStepCurrentLine = -1;
    g_SingleStepCurrentScript = nullptr;
    g_DoLineSingleStep = false;
}

void ClearBreakpointsFromCode()
{
    if (g_DebuggerVMHooks.clearBreakpointsFromMemory != nullptr) g_DebuggerVMHooks.clearBreakpointsFromMemory();
}

void WriteBreakpointsToCode()
{
    if (g_DebuggerVMHooks.writeBreakpointsToMemory != nullptr) g_DebuggerVMHooks.writeBreakpointsToMemory();
}

void HeapFigures(int64_t& used, int64_t& free)
{
    int64_t peak = 0;
    // The pressure relief before the figures: the allocator gives back what it can.
    malloc_trim(0);
    Debug_QueryHeapMem(used, free, peak);
    // The link's own buffers are taken out of the used figure, which is clamped at 0.
    used -= g_DebuggerOutputBufferSize + (g_pServer != nullptr ? g_pServer->GetBufferSize() : 0);
    if (used < 0) used = 0;
}

// ---- Compiled debugger expressions ----

struct Expression {
    std::vector<uint8_t> code;
    std::vector<std::string> strings;
};

void Patch32(std::vector<uint8_t>& code, uint32_t at, uint32_t keepMask, uint32_t value)
{
    uint32_t word;
    std::memcpy(&word, code.data() + at, 4);
    // Bits set in keepMask keep the old word and the rest take value. With keepMask 0xF8000000 the
    // top 5 bits stay and the id's low 27 bits go in; with mask 0 the whole word is replaced.
    word = (word & keepMask) | (value & ~keepMask);
    std::memcpy(code.data() + at, &word, 4);
}

// Reads and patches one expression; false (the request refused) on anything out of bounds.
bool ReadExpression(DbgReader& r, Expression& e, bool watch)
{
    // The code block is copied out of the request, so patches never touch the packet. Take gives
    // null when size bytes are not there.
    const uint32_t size = r.U32();
    const uint8_t* code = r.Take(size);
    if (code == nullptr) return false;
    e.code.assign(code, code + size);
    // A patch must lie wholly inside the code block.
    auto inside = [&](uint64_t at) { return at + 4 <= e.code.size(); };
    const uint32_t groups = r.U32();
    // Each list count goes through r.Count, with a per-item size, before its loop runs; a false
    // result ends the read.
    if (!r.Count(groups, 8)) return false;
    for (uint32_t g = 0; g < groups; ++g) {
        std::string name;
        if (!r.String(name)) return false;
        const uint32_t fixups = r.U32();
        if (!r.Count(fixups, 8)) return false;
        for (uint32_t f = 0; f < fixups; ++f) {
            const uint32_t kind = r.U32(), offset = r.U32();
            // Each variable fixup patches the word 4 bytes past its offset. The form return
            // r.Fail(), false marks the reader failed and then returns false.
            if (r.Failed() || !inside(uint64_t(offset) + 4)) return r.Fail(), false;
            const int id = New_Code_Variable_Find(name.c_str(), static_cast<EVariableType>(kind));
            Patch32(e.code, offset + 4, 0xF8000000u, static_cast<uint32_t>(id));
        }
    }
    const uint32_t functions = r.U32();
    if (!r.Count(functions, 8)) return false;
    for (uint32_t g = 0; g < functions; ++g) {
        std::string name;
        if (!r.String(name)) return false;
        const uint32_t fixups = r.U32();
        if (!r.Count(fixups, 4)) return false;
        int id = 0;
        Code_Function_Find(name.c_str(), &id);
        for (uint32_t f = 0; f < fixups; ++f) {
            // Watches patch the function id at the fixup offset itself; break conditions patch 4
            // bytes further on.
            const uint64_t at = uint64_t(r.U32()) + (watch ? 0 : 4);
            if (r.Failed() || !inside(at)) return r.Fail(), false;
            Patch32(e.code, static_cast<uint32_t>(at), 0, static_cast<uint32_t>(id));
        }
    }
    const uint32_t strings = r.U32();
    // The string count is checked against the cap and against the bytes left before any string is
    // read.
    if (r.Failed() || strings > kMaxExpressionStrings || !r.Count(strings, 5)) return r.Fail(), false;
    size_t bytes = 0;
    for (uint32_t s = 0; s < strings; ++s) {
        e.strings.emplace_back();
        if (!r.String(e.strings.back())) return false;
        // Adding 1 counts each string's terminator toward the 1 MiB cap.
        bytes += e.strings.back().size() + 1;
        if (bytes > kMaxExpressionStringBytes) return r.Fail(), false;
    }
    const uint32_t exits = r.U32();
    if (!r.Count(exits, 4)) return false;
    for (uint32_t x = 0; x < exits; ++x) {
        const uint32_t offset = r.U32();
        // An exit patches the word that ends at its offset, so offsets below 4 are refused. The
        // whole word becomes the fixed value 0xC0070000.
        if (r.Failed() || offset < 4 || !inside(offset - 4)) return r.Fail(), false;
        Patch32(e.code, offset - 4, 0, 0xC0070000u);
    }
    return !r.Failed();
}

void UnableToEvaluate(RValue* result)
{
    // Any partial result is freed before the text replaces it.
    FREE_RValue(result);
    VXSetString(result, "Unable to evaluate");
}

// Runs an expression through the interpreter; its errors become the text "Unable to evaluate".
void RunExpression(const Expression& e, RValue* result)
{
    SetUnset(result);
    // The table points into e.strings, so e must outlive the run.
    std::vector<const char*> table;
    for (const std::string& s : e.strings) table.push_back(s.c_str());
    const int savedStep = g_DebugStepType;
    g_DebugStepType = -1;
    // The step type is -1 while the expression runs and is put back afterwards, whatever the
    // outcome. A missing hook counts as a failure.
    const bool ok = g_DebuggerVMHooks.runExpression != nullptr &&
                    g_DebuggerVMHooks.runExpression(e.code.data(), static_cast<uint32_t>(e.code.size()), table.data(),
                                                    static_cast<int>(table.size()), result);
    g_DebugStepType = savedStep;
    if (!ok) UnableToEvaluate(result);
}

// ---- Commands ----

void GetPing(DbgWriter& w, DbgReader& r)
{
    // Reply order is paused flag, echoed word, frame figures, heap used and free, tags (newer
    // files), console output and profile data. Flag bit 1 turns the profiler on; bit 2 turns
    // room-speed sync off.
    const uint32_t echo = r.U32();
    const int32_t flags = r.S32();
    if (r.Failed()) return;
    w.U32(Run_Paused ? 1 : 0);
    w.U32(echo);
    if (g_isOstrel) {
        w.U32(static_cast<uint32_t>(g_fpsCount));
        for (int i = 0; i < g_fpsCount; ++i) w.F32(g_fpsSamples[i]);
        w.S32(Fps);
        g_fpsCount = 0;
    } else {
        // Older files get the mean truncated to an int: samples 59.5 and 60.5 give 60, and no
        // samples give 0.
        w.S32(g_fpsCount > 0 ? static_cast<int32_t>(g_fpsSum / static_cast<float>(g_fpsCount)) : 0);
        g_fpsSum = 0.0f;
        g_fpsCount = 0;
    }
    int64_t used = 0, free = 0;
    HeapFigures(used, free);
    w.U32(static_cast<uint32_t>(used));
    w.U64(static_cast<uint64_t>(free));
    if (g_isOstrel) {
        // The count fits 16 bits, because Debug_AddTag stops at 4096.
        w.U16(static_cast<uint16_t>(g_tagCount));
        for (int i = 0; i < g_tagCount; ++i) {
            w.U16(static_cast<uint16_t>(g_tags[i].kind));
            w.String(g_tags[i].text);
        }
        // Texts are freed and the count is reset after sending, so each tag is reported once.
        Debug_FreeTags();
        g_tagCount = 0;
        g_tagOverflow = false;
    }
    Debug_WriteOutput(w);
    g_Profiler.Enable((flags & 1) != 0);
    g_bRoomSpeedSync = (flags & 2) == 0;
    std::vector<uint8_t> profile;
    g_Profiler.WriteProfileData(profile);
    w.Bytes(profile.data(), profile.size());
}

void GetInstances(DbgWriter& w, DbgReader& r)
{
    // Each id is echoed, then 0 if there is no such instance, or 1 followed by its built-in
    // variables. Negative ids are never looked up.
    const uint32_t n = r.U32();
    if (!r.Count(n, 4)) return;
    w.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t id = r.S32();
        w.U32(static_cast<uint32_t>(id));
        CInstance* inst = id >= 0 ? g_ID2Instance.Find(id) : nullptr;
        if (inst == nullptr) {
            w.U32(0);
            continue;
        }
        w.U32(1);
        VM::WriteInstanceBuiltInVariables(w, inst);
    }
}

void GetStructs(DbgWriter& w, DbgReader& r)
{
    // Handles are resolved through DbgHandles; an unknown handle gets 0 after its echo.
    const uint32_t n = r.U32();
    if (!r.Count(n, 8)) return;
    w.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t handle = r.U64();
        w.U64(handle);
        VXObjectBase* obj = DbgHandles::Object(handle);
        if (obj == nullptr) {
            w.U32(0);
            continue;
        }
        w.U32(1);
        VM::GetObjectBaseVariables(w, obj, true);
    }
}

void GetWatches(DbgWriter& w, DbgReader& r)
{
    // A malformed expression stops the loop partway; GetData then decides, from the reader's
    // state, whether anything is sent.
    const uint32_t n = r.U32();
    if (!r.Count(n, 12)) return;
    w.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = r.U32();
        // The source text is read past and not used.
        std::string source;
        Expression e;
        if (!r.String(source) || !ReadExpression(r, e, true)) return;
        RValue value;
        RunExpression(e, &value);
        w.U32(id);
        VM::WriteRValueToBuffer(&value, w);
        FREE_RValue(&value);
    }
}

void GetUpdate(DbgWriter& w, DbgReader& r)
{
    // A running game gets only the real-time state. A paused one also gets heap figures and the
    // full state.
    const int32_t flags = r.S32();
    if (r.Failed()) return;
    w.U32(Run_Paused ? 1 : 0);
    if (!Run_Paused) {
        VM::GetRuntimeStateRealtime(w, flags);
        return;
    }
    int64_t used = 0, free = 0;
    HeapFigures(used, free);
    w.U32(static_cast<uint32_t>(used));
    w.U64(static_cast<uint64_t>(free));
    VM::GetRuntimeState(w, flags);
}

void GetArrays(DbgWriter& w, DbgReader& r)
{
    const uint32_t n = r.U32();
    if (!r.Count(n, 12)) return;
    w.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t handle = r.U64();
        // The signed word after each handle is read past.
        r.S32();
        w.U64(handle);
        VXObjectBase* obj = DbgHandles::Object(handle);
        auto* array = obj != nullptr && obj->m_kind == OBJECT_KIND_ARRAY ? static_cast<RefDynamicArrayOfRValue*>(obj)
                                                                         : nullptr;
        // A missing object, a non-array or missing storage reports length 0. The three words are
        // length, 0 and length, then each element.
        const int length = array != nullptr && array->m_Array != nullptr ? array->length : 0;
        w.U32(static_cast<uint32_t>(length));
        w.U32(0);
        w.U32(static_cast<uint32_t>(length));
        for (int k = 0; k < length; ++k) VM::WriteRValueToBuffer(&array->m_Array[k], w);
    }
}

void GetStructures(DbgWriter& w, DbgReader& r)
{
    const uint32_t n = r.U32();
    if (!r.Count(n, 12)) return;
    w.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t kind = r.U32();
        // A negative start is echoed as 0 but passed to the readers as given. Kinds above 5 get
        // only the three echoed words.
        const int index = r.S32(), start = r.S32();
        w.U32(kind);
        w.U32(static_cast<uint32_t>(index));
        w.U32(static_cast<uint32_t>(start < 0 ? 0 : start));
        switch (kind) {
        case 0: VM::GetDSList(w, index, start); break;
        case 1: VM::GetDSMap(w, index, start); break;
        case 2: VM::GetDSStack(w, index, start); break;
        case 3: VM::GetDSQueue(w, index, start); break;
        case 4: VM::GetDSPriority(w, index, start); break;
        case 5: VM::GetDSGrid(w, index, start); break;
        default: break;
        }
    }
}

void GetBuffers(DbgWriter& w, DbgReader& r, int ownBuffer)
{
    const int32_t n = r.S32();
    if (n < 0 || !r.Count(static_cast<uint32_t>(n), 8)) return r.Fail();
    w.U32(static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = r.S32();
        const uint32_t block = r.U32();
        w.U32(static_cast<uint32_t>(index));
        // The request's own buffer, and any missing one, is answered with 0xFFFFFFFF.
        IBuffer* b = index != ownBuffer ? GetIBuffer(index) : nullptr;
        if (b == nullptr) {
            w.U32(0xFFFFFFFF);
            continue;
        }
        const int64_t size = b->m_Size;
        // Blocks are 1024 bytes, and a block past the end moves to the last one. Size 2500 with
        // block 5 gives offset 2048 and length 452; size 0 gives offset 0 and length 0.
        int64_t offset = int64_t(block) * 1024;
        if (offset >= size) offset = size > 0 ? (size - 1) / 1024 * 1024 : 0;
        int64_t length = size - offset;
        if (length < 0) length = 0;
        if (length > 1024) length = 1024;
        w.U32(static_cast<uint32_t>(size));
        w.U32(static_cast<uint32_t>(b->m_Type));
        w.U32(static_cast<uint32_t>(b->m_Alignment));
        w.U32(static_cast<uint32_t>(b->m_BufferIndex));
        w.U32(static_cast<uint32_t>(offset));
        w.U32(static_cast<uint32_t>(length));
        if (length > 0) w.Bytes(b->m_Data + offset, static_cast<size_t>(length));
    }
}

void PokeStructure(DbgWriter& w, DbgReader& r)
{
    const uint32_t kind = r.U32();
    const int index = r.S32(), position = r.S32(), y = r.S32();
    // Value kind 1 is followed by a string; any other kind by a double. y is used only for grids.
    const uint32_t valueKind = r.U32();
    RValue value;
    if (valueKind == 1) {
        std::string text;
        if (!r.String(text)) return;
        VXSetString(&value, text.c_str());
    } else {
        const double d = r.F64();
        if (r.Failed()) return;
        value = RealRValue(d);
    }
    bool ok = false;
    switch (kind) {
    case 0: ok = VM::PokeDSList(index, position, &value); break;
    case 1: ok = VM::PokeDSMap(index, position, &value); break;
    case 2: ok = VM::PokeDSStack(index, position, &value); break;
    case 3: ok = VM::PokeDSQueue(index, position, &value); break;
    case 4: ok = VM::PokeDSPriority(index, position, &value); break;
    case 5: ok = VM::PokeDSGrid(index, position, y, &value); break;
    default: break;
    }
    // The value is freed whether or not the poke took it; the reply is 1 or 0.
    FREE_RValue(&value);
    w.U32(ok ? 1 : 0);
}

void GetTextures(DbgWriter& w, DbgReader& r)
{
    const int32_t n = r.S32();
    if (n < 0 || !r.Count(static_cast<uint32_t>(n), 8)) return r.Fail();
    w.U32(static_cast<uint32_t>(n));
    constexpr int kRGBA8Unorm = 6;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t id = r.S32();
        const uint32_t kind = r.U32();
        // Kind 0 names a surface: the surface id is echoed and the texture id comes from it. Other
        // kinds name a texture directly.
        int textureId = id, surfaceId = -1;
        Texture* t = nullptr;
        if (g_GraphicsInitialised) {
            if (kind == 0) {
                const RSurface* s = GR_Surface_Get(id);
                surfaceId = id;
                textureId = s != nullptr ? s->texture : -1;
                t = TextureOf(s);
            } else if (TextureTableEntry* e = GR_Texture_Get_NoLoad(id)) {
                t = e->texture;
            }
        }
        void* pixels = nullptr;
        // Pixels are read back only for textures in the format kRGBA8Unorm with both sides
        // positive.
        if (t != nullptr && t->format == kRGBA8Unorm && t->width > 0 && t->height > 0) {
            Graphics::Flush();
            pixels = Graphics::Surface_GrabRect(t, 0, 0, t->width, t->height);
        }
        if (pixels == nullptr) {
            // An unreadable entry is a single -1.
            w.S32(-1);
            continue;
        }
        // Four bytes per pixel in size_t, so 256x128 gives 131072 bytes.
        const size_t bytes = size_t(t->width) * size_t(t->height) * 4;
        w.S32(textureId);
        w.S32(surfaceId);
        w.U32(static_cast<uint32_t>(t->width));
        w.U32(static_cast<uint32_t>(t->height));
        w.U32(static_cast<uint32_t>(bytes));
        w.Bytes(pixels, bytes);
        // The grabbed copy is freed once it is in the reply.
        MemoryManager::Free(pixels);
    }
}

void ReadCommand(int command, DbgWriter& w, DbgReader& r, int ownBuffer)
{
    switch (command) {
    case 1: GetPing(w, r); break;
    case 7: GetInstances(w, r); break;
    case 8: GetStructs(w, r); break;
    case 10: GetWatches(w, r); break;
    case 11: GetUpdate(w, r); break;
    case 12: GetArrays(w, r); break;
    case 13: GetStructures(w, r); break;
    // Command 15 reads nothing and answers 0xFFFFFFFF.
    case 15: w.U32(0xFFFFFFFF); break;
    case 16: GetBuffers(w, r, ownBuffer); break;
    case 17: PokeStructure(w, r); break;
    case 18: GetTextures(w, r); break;
    default: dbg_csol->Output("Debug_ReadCommand: unknown command %d\n", command); break;
    }
}

void PatchSizeAndSend(vxSocket* socket, std::vector<uint8_t>& reply)
{
    const uint32_t size = static_cast<uint32_t>(reply.size());
    // The word at offset 4 becomes the whole reply's length, header included.
    std::memcpy(reply.data() + 4, &size, 4);
    SendAll(socket, reply);
}

void GetData(int command, vxSocket* socket, const uint8_t* packet, int size)
{
    // The request is a buffer of its own while it is answered, so that it can name itself.
    const int own = AllocBuffer();
    // The packet is wrapped as a fixed-format buffer in its own slot, and the slot index is passed
    // down so GetBuffers can leave it out.
    BufferManager_SetSlot(own, new Buffer_Standard(const_cast<uint8_t*>(packet), size, eBuffer_Format_Fixed, 1, false));
    std::vector<uint8_t> reply;
    DbgWriter w(reply);
    w.U32(kDbgMagic);
    w.U32(0);
    w.U32(static_cast<uint32_t>(command));
    // The reader covers only the payload after the request header.
    DbgReader r(packet + kDbgRequestHeader, static_cast<size_t>(size - kDbgRequestHeader));
    // A batch (19) is a count followed by inner commands, each with its id and payload. The reply
    // echoes the count, then each id before its answer.
    if (command == 19) {
        const int32_t count = r.S32();
        if (count >= 0 && r.Count(static_cast<uint32_t>(count), 4)) {
            w.U32(static_cast<uint32_t>(count));
            for (int32_t i = 0; i < count && !r.Failed(); ++i) {
                const int32_t inner = r.S32();
                if (r.Failed()) break;
                w.U32(static_cast<uint32_t>(inner));
                ReadCommand(inner, w, r, own);
            }
        } else {
            r.Fail();
        }
    } else {
        ReadCommand(command, w, r, own);
    }
    // The slot is released before any reply, whether or not the read failed.
    FreeIBuffer(own);
    // A request that ran out of bytes or broke a bound gets no reply.
    if (r.Failed()) {
        // Answers already written into the reply are discarded with it.
        dbg_csol->Output("Debugger request %d refused: malformed payload\n", command);
        return;
    }
    PatchSizeAndSend(socket, reply);
}

void SetBreakpoints(const uint8_t* packet, int size)
{
    // Entries are a 64-bit address and an enable word, plus a condition size and bytes on newer
    // files. Entries before a malformed one stay applied.
    DbgReader r(packet + kDbgRequestHeader, static_cast<size_t>(size - kDbgRequestHeader));
    const uint32_t n = r.U32();
    if (!r.Count(n, 12)) return;
    // Set once the count passes, even if no entry follows.
    bDebug_GotBreakpoints = true;
    // Conditions come only from a data file that carries them.
    g_fVMConditionalBreaks = g_isOstrel;
    for (uint32_t i = 0; i < n && !r.Failed(); ++i) {
        const uint64_t address = r.U64();
        const uint32_t enable = r.U32();
        uint32_t conditionSize = 0;
        const uint8_t* condition = nullptr;
        if (g_isOstrel) {
            conditionSize = r.U32();
            condition = r.Take(conditionSize);
        }
        if (r.Failed()) return;
        Debug_SetBreakPoint(address, enable != 0, conditionSize, condition);
    }
}

void SendGameStructure(vxSocket* socket)
{
    std::vector<uint8_t> reply;
    DbgWriter w(reply);
    w.U32(kDbgMagic);
    w.U32(0);
    // Command 2's reply carries the game structure.
    w.U32(2);
    Debug_WriteGameStructure(w);
    PatchSizeAndSend(socket, reply);
}

void SendVXDebug(vxSocket* socket)
{
    std::vector<uint8_t> reply;
    DbgWriter w(reply);
    w.U32(kDbgMagic);
    w.U32(0);
    // The whole debug-info image is sent, or a zero word when there is none.
    if (g_pDEBUGBaseAddress != nullptr && g_DEBUGLength > 0) w.Bytes(g_pDEBUGBaseAddress, g_DEBUGLength);
    else w.U32(0);
    dbg_csol->Output("Debug_SendVXDebug: packet size %d\n", static_cast<int>(reply.size()));
    PatchSizeAndSend(socket, reply);
}

void SingleStep(int kind)
{
    int line = -1, retCount = 0;
    const char* script = nullptr;
    // The step position comes from the VM hook, falling back to -1, null and 0 when there is none.
    // The game then resumes with the requested step kind.
    if (g_DebuggerVMHooks.currentStepPosition == nullptr ||
        !g_DebuggerVMHooks.currentStepPosition(&line, &script, &retCount)) {
        line = -1;
        script = nullptr;
        retCount = 0;
    }
    g_SingleStepCurrentLine = line;
    g_SingleStepCurrentScript = script;
    g_SingleStepRetCount = retCount;
    Run_Paused = false;
    g_DebugStepType = kind;
}

intptr_t BackgroundLoop(CThread* thread)
{
    for (;;) {
        if (g_pServer != nullptr) g_pServer->Process();
        // The stop request is checked after each pump, and the loop sleeps 16 ms between pumps.
        if (thread->IsStopRequested()) return 0;
        CThread::Sleep(16);
    }
}

void LinkConnected(vxSocket*)
{
    // The announcement stops once a debugger has connected.
    DebuggerDestroyIPSocket();
    DebuggerSetConnected(true);
}

void LinkDisconnected(vxSocket*)
{
    // On disconnect all breakpoints are removed and a paused game resumes.
    Debug_DeleteALLBreakPoints();
    Debug_StartStopTarget(false);
    DebuggerSetConnected(false);
    // Handles of the closed session name nothing any more.
    DbgHandles::Clear();
}

// The error form, while a debugger is connected: the report goes to the debugger with the next
// paused state and the game is held until it resumes.
bool HoldOnErrorForm(const char* text)
{
    // Returns false unless a server exists and a debugger is connected.
    if (g_pServer == nullptr || !g_connected) return false;
    std::free(g_pszDebuggerErrorMsg);
    // Debug_WriteErrorMessage may send and free the text during the loop; both frees null the
    // pointer, so the second free gets null.
    g_pszDebuggerErrorMsg = strdup(text != nullptr ? text : "");
    // Step type -1, so the loop runs until a new step or a resume.
    g_DebugStepType = -1;
    DebuggerMessageLoop();
    std::free(g_pszDebuggerErrorMsg);
    g_pszDebuggerErrorMsg = nullptr;
    return true;
}

void LinkPacket(vxSocket* socket, const uint8_t* data, int length)
{
    ProcessDebugPacket(socket, data, length);
}

}  // namespace

// ---- Server ----

DbgServer::DbgServer(bool debuggerMode) : m_pServer(new vxServer(false)), m_bReady(true), m_bDebuggerMode(debuggerMode)
{
    // Every server installs the link's hooks.
    DebugLink_InstallHooks();
}

DbgServer::~DbgServer()
{
    // Debugger clients belong to the link: close and free them with the server.
    for (int i = 1; i < kServerSlots; ++i) {
        // Each client is detached from its slot before being closed and deleted.
        vxSocket* s = m_pServer->m_Clients[i];
        if (s == nullptr) continue;
        m_pServer->m_Clients[i] = nullptr;
        s->Close();
        delete s;
    }
    delete m_pServer;
    DbgHandles::Clear();
}

bool DbgServer::Init()
{
    if (!m_bReady) {
        rel_csol->Output("m_Debugger already set\n");
        return false;
    }
    for (int attempt = 0; attempt < kDbgPortAttempts; ++attempt) {
        rel_csol->Output("Creating Debugger server port:%d\n", g_DebuggerServerPort);
        // Tries kDbgPortAttempts ports upward from g_DebuggerServerPort; for example, if 6502 is
        // busy, 6503 is tried next. The global ends on the port that opened, or on the last one
        // tried.
        if (m_pServer->Init(eSocketType_tcp, g_DebuggerServerPort, 1, true) == 0) {
            rel_csol->Output("[DbgServer]%d\n", g_DebuggerServerPort);
            return true;
        }
        if (attempt + 1 < kDbgPortAttempts) ++g_DebuggerServerPort;
    }
    return false;
}

void DbgServer::Process()
{
    m_pServer->Process();
}

int DbgServer::GetBufferSize() const
{
    // Counts the server's receive buffer for the heap figures.
    return static_cast<int>(m_pServer->m_Receive.size());
}

// ---- Entry points ----

void DebugLink_InstallHooks()
{
    // Hook tables are filled in here so other modules reach the link only through them.
    g_DebuggerLinkHooks.connected = &LinkConnected;
    g_DebuggerLinkHooks.disconnected = &LinkDisconnected;
    g_DebuggerLinkHooks.packet = &LinkPacket;
    g_DebuggerHooks.init = &Debug_InitRemoteInterface;
    g_DebuggerHooks.tick = &TickDebugger;
    g_DebuggerHooks.modalBegin = &DebuggerRunBackgroundMessageLoop;
    g_DebuggerHooks.modalEnd = &DebuggerStopBackgroundMessageLoop;
    g_DebuggerHooks.addTag = [](int kind, const char* text) { Debug_AddTag(kind, "%s", text); };
    g_DebuggerHooks.restarted = &Debug_RestartedTarget;
    g_pErrorFormDebugger = &HoldOnErrorForm;
    g_DebuggerRunnerHooks.restartGame = &Command_RestartGame;
    g_DebuggerRunnerHooks.processMessages = &ProcessMessages;
    g_SurfaceHooks.addDebugTag = [](const char* text) { Debug_AddTag(4, "%s", text); };
    DebugVM_InstallHooks();
}

void Debug_InitRemoteInterface()
{
    // Needs the remote-debug switch and opens at most one server.
    if (!g_bRemoteDebugSwitch || g_pServer != nullptr) return;
    auto* server = new DbgServer(true);
    if (!server->Init()) {
        rel_csol->Output("The debugger link could not open a port\n");
        delete server;
        return;
    }
    g_pServer = server;
    // From here on, console output is buffered for the debugger.
    g_bSendDebuggerOutput = true;
    g_pConsoleOutputHook = &Debug_ConsoleOutput;
    // The server listens on the loopback address only, so that is where it is announced.
    if (g_DebuggerAnnouncePort > 0 && g_DebuggerAnnouncePort <= 65535) {
        g_pszDebuggerIP = "127.0.0.1";
        g_DebuggerIPPort = g_DebuggerAnnouncePort;
        DebuggerCreateIPSocket();
    }
}

void Debug_ShutdownRemoteInterface()
{
    // The background thread stops before the server it pumps is deleted.
    DebuggerStopBackgroundMessageLoop();
    DebuggerDestroyIPSocket();
    g_lastAnnounce = 0;
    delete g_pServer;
    g_pServer = nullptr;
    DbgHandles::Clear();
    g_connected = false;
    g_fVMDebuggerConnected = false;
    g_bKillDebugServer = false;
    bDebug_GotBreakpoints = false;
    g_restartingGame = false;
    g_fVMRestartingGame = false;
    g_fpsCount = 0;
    g_fpsSum = 0.0f;
    Debug_FreeTags();
    std::free(g_tags);
    g_tags = nullptr;
    g_tagCount = g_tagCapacity = 0;
    g_tagOverflow = false;
    g_bSendDebuggerOutput = false;
    {
        // Held under the output lock, since other threads may write console output.
        std::lock_guard<std::mutex> hold(g_outputLock);
        std::free(g_output);
        g_output = nullptr;
        g_outputUsed = 0;
        g_DebuggerOutputBufferSize = 0;
    }
    std::free(g_pszDebuggerErrorMsg);
    g_pszDebuggerErrorMsg = nullptr;
    g_DebugStepType = -1;
    ClearSingleStep();
}

void ProcessDebugPacket(vxSocket* socket, const uint8_t* packet, int size)
{
    // The size word must agree with what arrived; anything else is dropped.
    if (packet == nullptr || size < kDbgRequestHeader || ReadLE32(packet) != kDbgMagic ||
        ReadLE32(packet + 4) != uint32_t(kDebuggerHeaderSize) || ReadLE32(packet + 8) != uint32_t(size))
        return;
    // The command word sits at offset 12, after the magic, header size and packet size.
    const int command = static_cast<int>(ReadLE32(packet + 12));
    switch (command) {
    case 1: case 7: case 8: case 10: case 11: case 12: case 13: case 16: case 17: case 18: case 19:
        GetData(command, socket, packet, size);
        break;
    case 2:
        SendGameStructure(socket);
        break;
    case 21:
        SendVXDebug(socket);
        break;
    case 3:
        g_Profiler.Pause(true);
        Run_Paused = true;
        ClearSingleStep();
        break;
    case 4:
        Debug_StartStopTarget(false);
        break;
    case 6:
        // The step kind is the word at offset 16; shorter packets are ignored.
        if (size >= kDbgRequestHeader + 4) SingleStep(static_cast<int>(ReadLE32(packet + 16)));
        break;
    case 9:
        SetBreakpoints(packet, size);
        break;
    case 14:
        // Breakpoints are lifted before the restart; Debug_RestartedTarget writes them back
        // afterwards.
        g_restartingGame = true;
        g_fVMRestartingGame = true;
        ClearBreakpointsFromCode();
        if (g_DebuggerRunnerHooks.restartGame != nullptr) g_DebuggerRunnerHooks.restartGame();
        // A paused game resumes after the restart.
        if (Run_Paused) Debug_StartStopTarget(false);
        break;
    case 15: {
        std::vector<uint8_t> reply;
        DbgWriter w(reply);
        w.U32(kDbgMagic);
        w.U32(0);
        w.U32(15);
        w.U32(0xFFFFFFFF);
        PatchSizeAndSend(socket, reply);
        break;
    }
    case 20:
        // Only flags the quit; TickDebugger carries it out once the debugger has disconnected.
        g_bKillDebugServer = true;
        rel_csol->Output("Got Debugger quit command\n");
        break;
    default:
        rel_csol->Output("ProcessDebugPacket called with unknown command %d\n", command);
        break;
    }
}

void TickDebugger()
{
    if (g_pServer == nullptr) return;
    g_DbgLastTickTime = NowMicros();
    // Breakpoints are lifted while packets are handled and written back afterwards.
    ClearBreakpointsFromCode();
    g_pServer->Process();
    WriteBreakpointsToCode();
    // The wait for a debugger ends once the game runs.
    if (g_bWaitForDebuggerConnect && !Run_Paused) g_bWaitForDebuggerConnect = false;
    if (g_announceSocket >= 0) DebuggerPingIP();
    if (!Run_Paused) {
        if (g_isOstrel) {
            // At most 128 samples are kept between pings on newer files, and later ones are
            // dropped. Older files only sum them.
            if (g_fpsCount < kFpsSlots) g_fpsSamples[g_fpsCount++] = g_curRoomFPS;
        } else {
            g_fpsSum += g_curRoomFPS;
            ++g_fpsCount;
        }
    }
    // The quit waits until no debugger is connected.
    if (!g_connected && g_bKillDebugServer) {
        rel_csol->Output("Killing debug server\n");
        g_bKillDebugServer = false;
        delete g_pServer;
        g_pServer = nullptr;
    }
}

bool DebuggerMessageLoop()
{
    if (g_pServer == nullptr) return false;
    // Pauses the game and pumps until a step is requested (true), the game stops or resumes, or
    // the server disappears (false).
    g_DoSingleStep = false;
    Run_Paused = true;
    do {
        g_DbgLastTickTime = NowMicros();
        if (g_DebuggerRunnerHooks.processMessages != nullptr) g_DebuggerRunnerHooks.processMessages();
        // Rechecked after the message hook runs, because g_pServer may have been cleared.
        if (g_pServer == nullptr) return false;
        g_pServer->Process();
        if (g_DebugStepType >= 0) return true;
    } while (Run_Paused && Run_Running);
    return false;
}

void DebuggerRunBackgroundMessageLoop()
{
    // The profiler pauses even when no thread is started. A thread that fails to start is freed at
    // once.
    g_Profiler.Pause(true);
    if (g_thread != nullptr || g_pServer == nullptr) return;
    g_DoSingleStep = false;
    g_thread = new CThread();
    g_termMutex = new Mutex("TermMutex");
    g_thread->m_pTermMutex = g_termMutex;
    if (!g_thread->Start(&BackgroundLoop, nullptr, "Debugger Thread", 1)) {
        delete g_thread;
        delete g_termMutex;
        g_thread = nullptr;
        g_termMutex = nullptr;
    }
}

void DebuggerStopBackgroundMessageLoop()
{
    // The profiler resumes even when no thread is running.
    g_Profiler.Pause(false);
    if (g_thread == nullptr) return;
    g_thread->SetStopRequested(true);
    g_thread->WaitForExit();
    delete g_thread;
    delete g_termMutex;
    g_thread = nullptr;
    g_termMutex = nullptr;
}

void DebuggerSetConnected(bool connected)
{
    g_connected = connected;
    g_fVMDebuggerConnected = connected;
    if (connected) {
        rel_csol->Output("Debugger connected\n");
        return;
    }
    rel_csol->Output("Debugger disconnected\n");
    // A disconnect restores room-speed sync and switches the profiler off, undoing the ping flags.
    g_bRoomSpeedSync = true;
    g_Profiler.Enable(false);
}

bool DebuggerIsConnected() { return g_connected; }

void Debug_StartStopTarget(bool stop)
{
    // Pausing, resuming or stopping all clear any single step.
    g_Profiler.Pause(stop);
    Run_Paused = stop;
    ClearSingleStep();
}

void Debug_DeleteALLBreakPoints()
{
    if (g_DebuggerVMHooks.resetBreakpoints != nullptr) g_DebuggerVMHooks.resetBreakpoints();
}

void Debug_RestartedTarget()
{
    // Acts only on a restart the debugger requested.
    if (g_pServer == nullptr || !g_restartingGame) return;
    g_restartingGame = false;
    g_fVMRestartingGame = false;
    WriteBreakpointsToCode();
}

void Debug_SetBreakPoint(uint64_t address, bool enable, uint32_t size, const uint8_t* bytes)
{
    // Only a code entry the link issued, at an instruction boundary of its bytecode.
    int codeIndex = 0;
    uint32_t offset = 0;
    if (!DbgHandles::Code(address, &codeIndex, &offset) || g_DebuggerVMHooks.isInstructionBoundary == nullptr ||
        !g_DebuggerVMHooks.isInstructionBoundary(codeIndex, offset)) {
        dbg_csol->Output("Debugger breakpoint refused: no such code position\n");
        return;
    }
    // Disabling removes the breakpoint; a missing hook does nothing.
    if (enable) {
        if (g_DebuggerVMHooks.setBreakpoint != nullptr) g_DebuggerVMHooks.setBreakpoint(codeIndex, offset, bytes, size);
    } else if (g_DebuggerVMHooks.clearBreakpoint != nullptr) {
        g_DebuggerVMHooks.clearBreakpoint(codeIndex, offset);
    }
}

bool Debug_ExecuteBreakCondition(const uint8_t* data, uint32_t size, RValue* result)
{
    // A condition is its source text followed by an expression. A malformed one gives "Unable to
    // evaluate" and false; a run that fails still returns true with that text.
    DbgReader r(data, size);
    std::string source;
    Expression e;
    if (!r.String(source) || !ReadExpression(r, e, false)) {
        UnableToEvaluate(result);
        return false;
    }
    RunExpression(e, result);
    return true;
}

// ---- Announcement ----

void DebuggerCreateIPSocket()
{
    // Needs a target address and creates only one socket.
    if (g_pszDebuggerIP == nullptr || g_announceSocket >= 0) return;
    dbg_csol->Output("DebuggerCreateIPSocket\n");
    RValue result = RealRValue(-1.0);
    RValue kind = RealRValue(1.0);  // UDP
    try {
        // A full socket table throws, leaving result at -1, so no socket is recorded.
        F_NETWORK_Create_Socket(result, nullptr, nullptr, 1, &kind);
    } catch (const VXQSLException&) {
        // A full socket table: no announcement.
    }
    g_announceSocket = KIND_RValue(&result) == VALUE_REAL ? static_cast<int>(result.val) : -1;
    FREE_RValue(&result);
}

void DebuggerPingIP()
{
    const int64_t now = NowMicros();
    // At most one announcement every 0.5 s.
    if (now - g_lastAnnounce <= kAnnounceIntervalMicros) return;
    // The socket table stays locked for the lookup and the send.
    SOCKET_AutoMutex lock;
    g_lastAnnounce = now;
    dbg_csol->Output("PingIP %s Port:%d\n", g_pszDebuggerIP != nullptr ? g_pszDebuggerIP : "<null>", g_DebuggerIPPort);
    vxSocket* socket = g_announceSocket >= 0 && g_announceSocket < kSocketSlots ? SocketOfSlot(g_announceSocket) : nullptr;
    if (socket == nullptr || g_pszDebuggerIP == nullptr) return;
    const int sent = socket->SendUDPPacket(g_pszDebuggerIP, g_DebuggerIPPort, kAnnouncement, sizeof kAnnouncement - 1, true);
    dbg_csol->Output("---sent= %d\n", sent);
}

void DebuggerDestroyIPSocket()
{
    if (g_announceSocket < 0) return;
    dbg_csol->Output("DebuggerDestroyIPSocket %d\n", g_announceSocket);
    FreeSocket(g_announceSocket);
    g_announceSocket = -1;
}

int DebuggerIPSocket() { return g_announceSocket; }

// ---- Tags and output ----

void Debug_AddTag(int kind, const char* format, ...)
{
    // Once 4096 tags are waiting, more are dropped and the overflow is marked.
    if (g_tagCount >= kMaxTags) {
        g_tagOverflow = true;
        return;
    }
    // Capacity starts at 64 and doubles, keeping one slot spare. If realloc fails, the tag is
    // dropped and the old array kept.
    if (g_tags == nullptr || g_tagCount + 1 >= g_tagCapacity) {
        const int capacity = g_tags == nullptr ? 64 : g_tagCapacity * 2;
        void* grown = std::realloc(g_tags, sizeof(Tag) * static_cast<size_t>(capacity));
        if (grown == nullptr) return;
        g_tags = static_cast<Tag*>(grown);
        g_tagCapacity = capacity;
    }
    char text[512];
    va_list args;
    va_start(args, format);
    // Text is cut to 511 characters before it is copied.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_tags[g_tagCount++] = Tag{kind, strdup(text)};
}

int Debug_TagCount() { return g_tagCount; }

void Debug_FreeTags()
{
    for (int i = 0; i < g_tagCount; ++i) {
        std::free(g_tags[i].text);
        g_tags[i].text = nullptr;
    }
}

void Debug_ConsoleOutput(const char* text)
{
    // Output goes to the overlay when it is up, and to the debugger buffer while sending is on.
    if (g_Imgui_Inited) ImGui_OutputFunc(text);
    if (g_bSendDebuggerOutput) Debug_BufferOutput(text);
}

void Debug_BufferOutput(const char* text)
{
    if (text == nullptr) return;
    std::lock_guard<std::mutex> hold(g_outputLock);
    if (g_output == nullptr) {
        g_output = static_cast<char*>(std::calloc(kOutputSize, 1));
        if (g_output == nullptr) return;
        g_DebuggerOutputBufferSize = kOutputSize;
    }
    const size_t n = std::strlen(text);
    // Text that would leave fewer than 2 bytes free is dropped whole. With 32760 bytes used, 6
    // characters fit but 7 do not.
    if (g_outputUsed + n > kOutputSize - 2) return;
    std::memcpy(g_output + g_outputUsed, text, n + 1);
    g_outputUsed += static_cast<int>(n);
}

void Debug_WriteOutput(DbgWriter& w)
{
    std::lock_guard<std::mutex> hold(g_outputLock);
    if (g_output == nullptr) {
        w.String("");
        return;
    }
    // Written as a length counting the NUL, then the bytes, then the NUL; the buffer is then
    // emptied. With no buffer, an empty string is written.
    w.U32(static_cast<uint32_t>(g_outputUsed + 1));
    w.Bytes(g_output, static_cast<size_t>(g_outputUsed));
    w.Bytes("", 1);
    g_outputUsed = 0;
    g_output[0] = 0;
}

void Debug_WriteErrorMessage(DbgWriter& w)
{
    // The error text is sent once, then freed.
    w.String(g_pszDebuggerErrorMsg != nullptr ? g_pszDebuggerErrorMsg : "");
    std::free(g_pszDebuggerErrorMsg);
    g_pszDebuggerErrorMsg = nullptr;
}
