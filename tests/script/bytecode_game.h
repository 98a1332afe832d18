// A game whose object events and scripts are bytecode bodies: written with the data-file writer in
// either layout together with its debug-info file, then loaded and played in-process, headless and
// with no compiled code, the way start-up does it. Each body's source text is its own assembly
// text, so a line of a body is a line of that text.
//
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "buffer/buffer_manager.h"
#include "bytecode_writer.h"
#include "datafile/load_error.h"
#include "datafile_writer.h"
#include "instance/instance.h"
#include "objt_writer.h"
#include "platform/frame.h"
#include "room/room.h"
#include "room/room_lifecycle.h"
#include "room_writer.h"
#include "runner/data_load.h"
#include "runner/debug_info.h"
#include "runner/main_loop.h"
#include "runner/run_state.h"
#include "runner/startup.h"
#include "script/code.h"
#include "script/globals.h"
#include "script/variable_access.h"
#include "support/game_teardown.h"
#include "value/array.h"
#include "value/global_scope.h"
#include "value/ref_string.h"
#include "value/variable_names.h"

namespace bytecodegame {

constexpr int kObjectCounter = 0;
// The counters of room r0.
constexpr int kFirstInstance = 100001;
constexpr int kSecondInstance = 100002;
// Code indices.
enum Code { kCreate = 0, kStep = 1, kScriptAdd = 2, kScriptFail = 3, kGlobalInit = 4, kCodeCount = 5 };
// Script positions (ids 100000 + position).
enum Script { kAddPosition = 0, kFailPosition = 1 };

// count = 0, label = "n", seen = 0, began = global.start.
inline const char* const kCreateText =
    "push.i 0\n"
    "pop.v.i self:$count\n"
    "push.s \"n\"\n"
    "pop.v.s self:$label\n"
    "push.i 0\n"
    "pop.v.i self:$seen\n"
    "push.v global:$start\n"
    "pop.v.v self:$began\n"
    "exit\n";

// count += 1; total = sc_add(count, 10); label += "+"; size = string_length(label);
// if (count == 3) seen = count.
inline const char* const kStepText =
    "push.v self:$count\n"
    "push.i 1\n"
    "add.v.i\n"
    "pop.v.v self:$count\n"
    "push.i 10\n"
    "conv.i.v\n"
    "push.v self:$count\n"
    "call $sc_add 2\n"
    "pop.v.v self:$total\n"
    "push.v self:$label\n"
    "push.s \"+\"\n"
    "add.v.s\n"
    "pop.v.v self:$label\n"
    "push.v self:$label\n"
    "call $string_length 1\n"
    "pop.v.v self:$size\n"
    "push.v self:$count\n"
    "push.i 3\n"
    "cmp.eq.v.i\n"
    "bf done\n"
    "push.v self:$count\n"
    "pop.v.v self:$seen\n"
    "done:\n"
    "exit\n";

// sc_add(a, b): a + b.
inline const char* const kAddText =
    "push.v argscope:0\n"
    "push.v argscope:1\n"
    "add.v.v\n"
    "ret.v\n";

// sc_fail(): an integer division by zero on line 3.
inline const char* const kFailText =
    "push.i 7\n"
    "push.i 0\n"
    "div.i.i\n"
    "conv.i.v\n"
    "ret.v\n";

// Global initialisation: global.start = 5.
inline const char* const kGlobalText =
    "push.i 5\n"
    "pop.v.i global:$start\n"
    "exit\n";

// A body from symbolic text (see AssembleBody).
inline vxdf::BytecodeBody Body(vxdf::Writer& w, const std::string& name, const std::string& text, uint16_t arguments = 0,
                               uint16_t locals = 0)
{
    return vxdf::AssembleBody(w, name, text, arguments, locals);
}

// The code offset of a body's 1-based source line (-1 when the line has no instruction).
inline int OffsetOfLine(const vxdf::BytecodeBody& body, int line)
{
    int start = 0;
    for (int l = 1; l < line; ++l) start = static_cast<int>(body.source.find('\n', static_cast<size_t>(start))) + 1;
    for (const auto& [offset, position] : body.lines)
        if (position == start) return offset;
    return -1;
}

struct GameFiles {
    std::vector<uint8_t> data;
    std::vector<uint8_t> debug;
    std::vector<vxdf::BytecodeBody> bodies;  // by code index
    std::vector<uint32_t> codeAt;            // file offset of each body's first word
};

// The step's ending, when the game ends itself: at count == N each counter shows its label and the
// game ends. The step's earlier lines keep their numbers.
inline std::string StepText(int endAt)
{
    std::string text = kStepText;
    if (endAt <= 0) return text;
    text.resize(text.size() - std::strlen("exit\n"));
    return text + "push.v self:$count\npush.i " + std::to_string(endAt) +
           "\ncmp.eq.v.i\nbf running\npush.v self:$label\ncall $show_debug_message 1\npopz.v\n"
           "call $game_end 0\npopz.v\nrunning:\nexit\n";
}

// The game in the layout of format `version` (older below 15): object oCounter (create and step
// events), scripts sc_add and sc_fail, global initialisation, room r0 with two counters. With endAt above 0 the game ends
// itself on that count (see StepText).
inline GameFiles MakeGame(int version = 17, int endAt = 0)
{
    GameFiles files;
    vxdf::Writer w;
    vxdf::Header header;
    header.version = static_cast<uint8_t>(version);
    header.roomOrder = {0};
    header.maxInstanceId = kSecondInstance;
    vxdf::WriteHeader(w, header);
    vxdf::WriteOptions(w, vxdf::Options());
    files.bodies = {Body(w, "oCounter_Create_0", kCreateText), Body(w, "oCounter_Step_0", StepText(endAt)),
                    Body(w, "sc_add", kAddText, 2), Body(w, "sc_fail", kFailText),
                    Body(w, "global_init", kGlobalText)};
    // Scripts come before the function names that refer to them.
    vxdf::WriteScripts(w, {{"sc_add", kScriptAdd}, {"sc_fail", kScriptFail}});
    const std::vector<vxdf::Label> code = vxdf::WriteBytecode(w, files.bodies, version);
    vxdf::WriteCodeList(w, "GLOB", {kGlobalInit});
    vxdf::ObjectRecord counter;
    counter.name = "oCounter";
    counter.events = {{0, {{0, kCreate}}}, {3, {{0, kStep}}}};
    vxdf::WriteObjects(w, {counter}, version);
    vxdf::Room room;
    room.name = "r0";
    room.instances = {vxdf::Placed(kObjectCounter, kFirstInstance, 10, 10),
                      vxdf::Placed(kObjectCounter, kSecondInstance, 20, 20)};
    vxdf::RoomLayer layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.kind = 2;
    layer.instances = {kFirstInstance, kSecondInstance};
    room.layers.push_back(layer);
    vxdf::WriteRooms(w, {room});
    files.data = w.Finish();
    for (const vxdf::Label& l : code) files.codeAt.push_back(w.OffsetOf(l));
    files.debug = vxdf::WriteDebugFile(files.bodies);
    return files;
}

// Loads a game the way start-up does (the debug-info file first), prepares and starts it; frames
// run unpaced. No compiled code is handed over, so the runner runs the bytecode.
class BytecodeGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_pLLVMVars = nullptr;
        g_nVXCode = 0;
        g_GlobalGameFrame = 0;
        Buffer_CreateMutexes();
        g_bRoomSpeedSync = false;
    }

    void TearDown() override
    {
        testsupport::EndPlayedGame();
        DebugInfo_Free();
    }

    // Both passes over the data file; false with the load error in LoadError_Text.
    bool Load(GameFiles& files, bool withDebugFile = true)
    {
        m_files = &files;
        if (withDebugFile) LoadDebugInfo(files.debug.data(), static_cast<uint32_t>(files.debug.size()));
        const auto length = static_cast<uint32_t>(files.data.size());
        return GetResolution(files.data.data(), length) && LoadGameData(files.data.data(), length);
    }

    // Load, prepare and start: the first room's instances have run their create events.
    void Start(GameFiles& files, bool withDebugFile = true)
    {
        ASSERT_TRUE(Load(files, withDebugFile)) << LoadError_Text();
        Variable_Global_Init();
        ASSERT_TRUE(PrepareGame());
        Run_Start();
    }

    // One frame; false once the runner stopped.
    bool Frame()
    {
        MainLoop_Process();
        return Run_Running;
    }

    static CInstance* Find(int id)
    {
        for (CInstance* i = Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; i != nullptr; i = i->m_pNext)
            if (i->i_id == id) return i;
        return nullptr;
    }

    // The instance's variable as text: "real:3", "string:n++", "unset" when it has none.
    static std::string Get(int id, const char* name)
    {
        CInstance* instance = Find(id);
        if (instance == nullptr) return "no instance";
        return Text(reinterpret_cast<VXObjectBase*>(instance), name);
    }

    static std::string Text(VXObjectBase* object, const char* name)
    {
        // The older layout names its variables in the older name list.
        const int var = g_subFunctionsOption ? Code_Variable_Find_Slot_From_Name(nullptr, name)
                                             : Variable_FindNameNoAlloc(name);
        RValue v;
        if (var < 0 || object == nullptr || !Variable_GetValue_Direct(object, var, ARRAY_INDEX_NO_INDEX, &v, false, false))
            return "unset";
        std::string text;
        switch (KIND_RValue(&v)) {
        case VALUE_REAL: text = "real:" + std::to_string(static_cast<long long>(v.val)); break;
        case VALUE_INT32: text = "int32:" + std::to_string(v.v32); break;
        case VALUE_STRING: text = std::string("string:") + (StringText(&v) ? StringText(&v) : ""); break;
        default: text = "kind:" + std::to_string(KIND_RValue(&v)); break;
        }
        FREE_RValue(&v);
        return text;
    }

    // A global variable as text, as Get gives an instance's.
    static std::string Global(const char* name) { return Text(reinterpret_cast<VXObjectBase*>(g_pGlobal), name); }

    GameFiles* m_files = nullptr;
};

}  // namespace bytecodegame
