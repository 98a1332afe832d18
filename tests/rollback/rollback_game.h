// A small game for rollback play: a managed player object that moves by its input and random
// numbers, an unmanaged persistent controller, a managed thing to create, and two rooms with an
// "Instances" layer. Every event writes a trace line and calls a hook through which a test (or the
// child runner) acts inside it.
#pragma once

#include <functional>
#include <string>
#include <vector>
#include "script/compiled.h"
#include "value/rvalue.h"

class CInstance;

namespace rbgame {

constexpr int kPlayer = 0;
constexpr int kController = 1;
constexpr int kThing = 2;

// "<room>: <event> <instance id>"; the rollback start adds " first_start=<0|1>".
extern std::vector<std::string> g_trace;
using Hook = std::function<void(const std::string& event, CInstance* self)>;
extern Hook g_hook;

void HandOver(SLLVMVars* vars);
std::vector<uint8_t> MakeDataFile();

using Native = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
// A built-in called as scripts call it, from self; the arguments are freed.
RValue CallBuiltin(Native f, std::vector<RValue> args, CInstance* self = nullptr);

}  // namespace rbgame
