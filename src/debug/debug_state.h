// What the debugger link writes about the game: values, an instance's built-in variables, the
// variable blocks, data-structure slices and their changes, the runtime state and the game
// structure.
#pragma once

#include <cstdint>

class DbgWriter;
class CInstance;
class VXObjectBase;
struct RValue;

namespace VM {
void WriteRValueToBuffer(const RValue* value, DbgWriter& w);
void WriteInstanceID(DbgWriter& w, VXObjectBase* object);
void WriteInstanceBuiltInVariables(DbgWriter& w, CInstance* instance);
void GetInstanceVariables(DbgWriter& w, VXObjectBase* object, bool enable);
void GetObjectBaseVariables(DbgWriter& w, VXObjectBase* object, bool enable);
void GetGlobalVariables(DbgWriter& w, bool enable);
void GetStructureCounts(DbgWriter& w);
void GetAllInstanceIDs(DbgWriter& w, bool enable);
void GetRuntimeState(DbgWriter& w, int flags);
void GetRuntimeStateRealtime(DbgWriter& w, int flags);
void WriteRenderStates(DbgWriter& w, bool enable);

// Slices: start negative asks for a small structure whole. Absent structures write 0xFFFFFFFF.
int WriteDSSizeCount(DbgWriter& w, int size, int& start);
void GetDSList(DbgWriter& w, int index, int start);
void GetDSMap(DbgWriter& w, int index, int start);
void GetDSStack(DbgWriter& w, int index, int start);
void GetDSQueue(DbgWriter& w, int index, int start);
void GetDSPriority(DbgWriter& w, int index, int start);
void GetDSGrid(DbgWriter& w, int index, int start);

bool PokeDSList(int index, int i, const RValue* value);
bool PokeDSMap(int index, int i, const RValue* value);
bool PokeDSStack(int index, int i, const RValue* value);
bool PokeDSQueue(int index, int i, const RValue* value);
bool PokeDSPriority(int index, int i, const RValue* value);
bool PokeDSGrid(int index, int x, int y, const RValue* value);
}  // namespace VM

// Ids of instance variables the debugger received names for (slot count + 100000).
extern int g_DebugVarNamesInst_Max;
// The game-structure reply's sections (after the reply header).
void Debug_WriteGameStructure(DbgWriter& w);
// Surface and texture ids (flag false: two zero counts).
void Debug_WriteSurfaceIds(DbgWriter& w, bool all);
