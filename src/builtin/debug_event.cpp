/*
 * Implements the diagnostic switches that scripts reach through show_debug_overlay and
 * debug_event. F_DebugEvent matches the event name by prefix against a fixed list of names, tried
 * in order, and either flips the matching global flag or gathers figures. It returns a fresh
 * object whose fields carry any gathered figures: heap figures come through the memory manager's
 * dump callback, and resource counts come from ResourceCounts, which also lists them on the debug
 * console unless quiet. Each call logs the name to the memory log first and may hand it to a
 * debugger hook last.
 */
#include "builtin/debug_event.h"

#include <cstring>

#include "audio/emitter.h"
#include "buffer/buffer_manager.h"
#include "draw/font_table.h"
#include "draw/graphics_perf.h"
#include "draw/surface.h"
#include "ds/ds_counters.h"
#include "gfx/gl_api.h"
#include "gfx/gl_context.h"
#include "instance/motion_grid.h"
#include "instance/path.h"
#include "particle/particle_system.h"
#include "particle/particle_type.h"
#include "datafile/header.h"
#include "platform/console.h"
#include "platform/debugger_hooks.h"
#include "platform/mem_log.h"
#include "platform/memory_manager.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runner/command_line.h"
#include "runner/time_source.h"
#include "script/arg_getters.h"
#include "script/error.h"
#include "sequence/timeline.h"
#include "sprite/sprite_table.h"
#include "value/gc_thread.h"
#include "value/object_base.h"
#include "value/rvalue.h"

namespace {

// Bits ORed into GraphicsPerf::ms_DisplayFlags by F_ShowDebugOverlay.
constexpr uint32_t kFrameTimeWindow = 0x2u, kOverlay = 0x40000000u;

// A counter with outputs: count, highest index and allocated length under keys prefix + "Count",
// "MaxIndex" and "ArrayAllocatedSize".
struct Counted {
    int count, maxIndex, allocated;
};

void AddCounted(VXObjectBase* s, const char* prefix, const Counted& c)
{
    // 64 bytes holds the longest key built here, "audioEmitterArrayAllocatedSize" at 30
    // characters; snprintf truncates a longer key rather than overrunning.
    char key[64];
    std::snprintf(key, sizeof key, "%sCount", prefix);
    s->Add(key, c.count);
    std::snprintf(key, sizeof key, "%sMaxIndex", prefix);
    s->Add(key, c.maxIndex);
    std::snprintf(key, sizeof key, "%sArrayAllocatedSize", prefix);
    s->Add(key, c.allocated);
}

template <typename Counter> Counted Count(Counter counter)
{
    // Zeroed first, so an output the counter leaves unwritten reports 0.
    Counted c{};
    // The counter returns the live count and writes the highest index and the allocated length
    // through the two pointers.
    c.count = counter(&c.maxIndex, &c.allocated);
    return c;
}

void ResourceCounts(VXObjectBase* s, bool quiet)
{
    const Counted lists = Count(CountDsListEntries), maps = Count(CountDsMapEntries), queues = Count(CountDsQueueEntries),
                  grids = Count(CountDsGridEntries), prios = Count(CountDsPrioEntries), stacks = Count(CountDsStackEntries),
                  mpGrids = Count(CountMpGridEntries), buffers = Count(CountBuffers),
                  partSystems = Count(CountParticleSystems), partTypes = Count(CountParticleTypes);
    // The audio emitter counter takes references rather than pointers, so its Counted is filled
    // here by hand.
    Counted emitters{};
    emitters.count = CountAudioEmitters(emitters.maxIndex, emitters.allocated);
    const int surfaces = Surface_Count();
    const int partEmitters = activeParticleEmitters;
    const int timeSources = CountTimeSources(), sprites = CountSprites(), paths = CountPaths(), fonts = CountFonts(),
              rooms = CountRooms(), timelines = CountTimelines();
    // Every figure is gathered before any is stored, so the object and the console listing show
    // the same values.
    AddCounted(s, "list", lists);
    AddCounted(s, "map", maps);
    AddCounted(s, "queue", queues);
    AddCounted(s, "grid", grids);
    AddCounted(s, "priority", prios);
    AddCounted(s, "stack", stacks);
    AddCounted(s, "mpGrid", mpGrids);
    AddCounted(s, "buffer", buffers);
    s->Add("surfaceCount", surfaces);
    AddCounted(s, "audioEmitter", emitters);
    AddCounted(s, "partSystem", partSystems);
    s->Add("partEmitterCount", partEmitters);
    AddCounted(s, "partType", partTypes);
    s->Add("timeSourceCount", timeSources);
    s->Add("spriteCount", sprites);
    s->Add("pathCount", paths);
    s->Add("fontCount", fonts);
    s->Add("roomCount", rooms);
    s->Add("timelineCount", timelines);
    // Instances are counted only while a room is running; without one, the key is absent.
    if (Run_Room != nullptr) s->Add("instanceCount", static_cast<int>(Run_Room->m_Active.m_Count));
    // quiet ends here: the object still receives every figure, and only the console listing is
    // skipped.
    if (quiet) return;
    dbg_csol->Output("Resource Counts\n");
    const struct {
        const char* format;
        int value;
    } lines[] = {{"DS Lists: %d\n", lists.count},          {"DS Maps: %d\n", maps.count},
                 {"DS Queues: %d\n", queues.count},        {"DS Grids: %d\n", grids.count},
                 {"DS Priority: %d\n", prios.count},       {"DS Stacks: %d\n", stacks.count},
                 {"MP Grids: %d\n", mpGrids.count},        {"Buffers: %d\n", buffers.count},
                 {"Surfaces: %d\n", surfaces},             {"Audio Emitters: %d\n", emitters.count},
                 {"Particle Systems: %d\n", partSystems.count}, {"Particle Emitters: %d\n", partEmitters},
                 {"Particle Types: %d\n", partTypes.count}, {"Time Sources: %d\n", timeSources},
                 {"Sprites: %d\n", sprites},               {"Paths: %d\n", paths},
                 {"Fonts: %d\n", fonts},                   {"Rooms: %d\n", rooms},
                 {"Timelines: %d\n", timelines}};
    for (const auto& line : lines) dbg_csol->Output(line.format, line.value);
    if (Run_Room != nullptr) dbg_csol->Output("Instances: %d\n", Run_Room->m_Active.m_Count);
}

// name begins with the first n characters of event.
bool Selects(const char* name, const char* event, size_t n)
{
    // A prefix test. With n 6, any name starting "DumpMe", such as "DumpMemoryNow", selects
    // DumpMemory. A name shorter than n never matches, because strncmp stops at its terminating
    // zero.
    return std::strncmp(name, event, n) == 0;
}

}  // namespace

void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Showing sets both bits, but hiding clears only the frame-time window bit, so the overlay bit
    // stays set once shown.
    if (VXGetBool(args, 0))
        GraphicsPerf::ms_DisplayFlags |= kFrameTimeWindow | kOverlay;
    else
        GraphicsPerf::ms_DisplayFlags &= ~kFrameTimeWindow;
}

void F_DebugEvent(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing or null name becomes empty. It matches none of the events but is still logged and
    // tagged.
    const char* name = argc >= 1 ? VXGetString(args, 0) : "";
    if (name == nullptr) name = "";
    memLogEvent("%s", name);
    // The old result is freed and replaced by a new object, to which the branches below add their
    // figures through s.
    FREE_RValue(&result);
    SetUndefined(&result);
    VXSetInstance(&result);
    VXObjectBase* s = result.pObj;
    // quiet holds only with exactly two arguments and a true second one.
    const bool quiet = argc == 2 && VXGetBool(args, 1);
    if (Selects(name, "DumpMemory", 6)) {
        // A captureless lambda converts to the plain callback type, so the object travels as the
        // context pointer.
        MemoryManager::DumpMemory([](void* context, const char* key, long long value) {
            static_cast<VXObjectBase*>(context)->Add(key, value);
        }, s, quiet);
    } else if (Selects(name, "CheckGLError", 12)) {
        // Queried only once graphics are initialised and the GetError entry point is loaded;
        // otherwise the check prints nothing.
        const unsigned error = g_GraphicsInitialised && gl.GetError != nullptr ? gl.GetError() : 0;
        if (error != 0) dbg_csol->Output("OpenGL Error Check: %s: 0x%04X\n", name, error);
    } else if (Selects(name, "gg_callback", 11)) {
    } else if (Selects(name, "VMTraceOn", 9)) {
        g_fVMDebug = true;
    } else if (Selects(name, "VMTraceOff", 10)) {
        g_fVMDebug = false;
    } else if (Selects(name, "VMBadRefsIgnore", 15)) {
        g_fJSIgnoreBadRefs = true;
    } else if (Selects(name, "VMBadRefsCrash", 14)) {
        g_fJSIgnoreBadRefs = false;
    } else if (Selects(name, "MultithreadGCOn", 15)) {
        g_TargetMultithreadedGC = true;
    } else if (Selects(name, "MultithreadGCOff", 15)) {
        g_TargetMultithreadedGC = false;
    } else if (Selects(name, "OutputDebugOn", 13)) {
        g_OutputDebugOutput = true;
    } else if (Selects(name, "OutputDebugOff", 14)) {
        g_OutputDebugOutput = false;
    } else if (Selects(name, "BreakOnError", 12)) {
        g_ForceBreakOnError = true;
    } else if (Selects(name, "ResourceCounts", 14)) {
        ResourceCounts(s, quiet);
    } else if (Selects(name, "GetUsedMem", 10)) {
        s->Add("usedMem", -1);
    }
    // Every event, matched or not, reaches this tag call when g_isOstrel is set, the build is not
    // a debug build and the hook is installed.
    if (g_isOstrel && !g_DebugBuild && g_DebuggerHooks.addTag != nullptr) g_DebuggerHooks.addTag(1, name);
}
