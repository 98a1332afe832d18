// A small game for the runner's room and frame life: objects whose every event unit writes one
// line to a trace, three rooms with creation code, a persistent object and a persistent room, and
// a hook through which a test (or the child runner) acts inside any event.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "script/compiled.h"

class CInstance;

namespace lifegame {

// Objects: oA has every traced event; oP is a persistent child of oA.
constexpr int kObjectA = 0;
constexpr int kObjectP = 1;
// Rooms, in the room order: r0 (creation code; oA 100001 with creation and pre-create code, oP
// 100002, oA 100003 left of the room), r1 (oA 100004, and a record of id 100002 for oP), r2
// (persistent; oA 100005). The instances of r0 and r1 are on a layer "Instances", those of r2 on
// a layer "Things".
constexpr int kRooms = 3;

// One line per event run: "<room>: <event> <instance id>".
extern std::vector<std::string> g_trace;
// Called after every traced line with the line's event name and the instance (null for the room's
// creation code).
using Hook = std::function<void(const std::string& event, CInstance* self)>;
extern Hook g_hook;

// Hands the game's units over to the runner as its compiled code.
void HandOver(SLLVMVars* vars);
// What a window test changes of the game: the header's window size, caption and flags and the
// window colour of the options.
struct WindowShape {
    uint32_t width = 640;
    uint32_t height = 480;
    std::string displayName;
    uint32_t flags = 0;
    uint32_t windowColour = 0xffffff;
};
// The game's data file. Its variable chunk, when unnamedGlobals is above 0, counts that many
// globals that neither the chunk nor the compiled code names.
std::vector<uint8_t> MakeDataFile(const WindowShape& shape = WindowShape(), int32_t unnamedGlobals = 0);

}  // namespace lifegame
