// A small game of compiled units, shaped as the real game's units are, and the runner-side steps
// that load it: the built-ins its units call, its script table and the binding of its names.
#pragma once

#include <string>
#include <vector>
#include "script/compiled.h"

namespace testgame {

// Code indexes of the units.
enum Unit {
    kBindSum = 0,        // qsl_GlobalScript_sc_sum
    kScriptSum = 1,      // qsl_Script_sc_sum: adds its arguments
    kScriptFail = 2,     // qsl_Script_sc_fail: passes a text to test_add
    kRoomCreate = 3,     // qsl_Room_rTest_Create
    kObjectCreate = 4,   // qsl_Object_oTest_Create_0: script_execute(sc_sum, 2, 3)
    kObjectStep = 5,     // qsl_Object_oTest_Step_0: script_execute(sc_fail)
    kObjectDrawGui = 6,  // qsl_Object_oTest_Draw_64: no statements
    kObjectOther = 7,    // qsl_Object_oTest_Other_10: test_nested, then script_execute(test_record id, "direct")
    kUnitCount = 8,
};

// What test_record saw when a unit called it.
struct Record {
    std::string function;   // name of the current built-in
    std::string frame;      // innermost stack-trace frame and its line
    std::string caller;     // the frame before it
    std::vector<std::string> args;
};
extern std::vector<Record> g_records;

// Link records the tests read.
extern LinkRecord g_FUNC_test_record;
extern LinkRecord g_FUNC_script_execute;
extern LinkRecord g_FUNC_qsl_Script_sc_sum;
extern LinkRecord g_FUNC_qsl_Script_sc_fail;
extern LinkRecord g_FUNC_no_such_function;
extern LinkRecord g_Script_qsl_Script_sc_sum;
extern LinkRecord g_Script_qsl_Object_oTest_Create_0;

// Registers the game's built-ins (test_record, test_add, script_execute, test_nested, in that
// order), hands the compiled code over, loads the script table (sc_sum at position 0, sc_fail at
// 1), prepares the scripts and binds the names.
void Load();
// Undoes Load and puts every link record back to its program-image id.
void Unload();

// Puts every link record back to its program-image id.
void ResetLinkRecords();
// Registers the built-ins alone.
void RegisterBuiltins();
// A data-file image whose SCPT chunk lists the given names with their code indexes.
struct ScriptFile {
    std::vector<uint8_t> bytes;
    size_t chunkOffset = 0;
    uint32_t chunkSize = 0;
};
ScriptFile MakeScriptFile(const std::vector<std::pair<std::string, uint32_t>>& scripts);

}  // namespace testgame
