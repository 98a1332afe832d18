// Rollback save states: the bytes of one frame's game state (the frame, the room, every live
// rollback-managed instance with all its variables reach, the committed input and the game random
// state), written for the session to checksum and keep, read back to roll the room back, and
// printed as a summary. The session's listener forwards to the four functions at the top.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>
#include "value/rvalue.h"

class CInstance;
class VXObjectBase;
class RefDynamicArrayOfRValue;
class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;
class CScriptRef;

namespace Rollback {

// ---- What the runner side provides ----
// The state reads the room (the running room), the committed input (GetInputState of
// input_definition.h) and the game random generator (GetRndState: the step function has the
// game's generator swapped in) itself. The frame counter and the session's statistics belong to
// the runner side, which installs these at start-up; without them the frame is the one of
// SetCurrentRollbackFrame and no statistics are kept.
struct SaveStateHooks {
    // `current_frame` of the rollback game.
    int64_t (*getFrame)() = nullptr;
    // A load sets `current_frame` (SetCurrentRollbackFrame is set by the load itself).
    void (*setFrame)(int64_t frame) = nullptr;
    // Each save: the byte length of the instance section and the number of instances.
    void (*noteSaved)(int instanceBytes, int instanceCount) = nullptr;
};
void SetSaveStateHooks(const SaveStateHooks& hooks);

// ---- The listener's operations ----
// Writes the state and the instance-id table, each a new[]-allocated byte array (free with
// delete[]).
void SaveGameState(unsigned char*& state, int& size, unsigned char*& extra, int& extra_size);
// Restores a state. The whole state is read and checked before the room is touched: a damaged
// state is refused with a script error naming the fault, and false, leaving the room as it was.
bool LoadGameState(unsigned char* state, int size, unsigned char* extra, int extra_size);
// Prints the summary and every byte of the state to the console (the file name is not used).
void LogGameState(const char* filename, unsigned char* state, int size);
// Prints the field-by-field diff of two states to the console.
void LogGameStateDiff(unsigned char* a, int a_size, unsigned char* b, int b_size);

// ---- Byte buffers ----
// Little-endian writes without padding into a growing byte array.
class StateWriter {
public:
    void U8(uint8_t v) { _bytes.push_back(v); }
    void I16(int16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void I32(int32_t v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    // The text and a zero byte; a missing text is the one-character text with code 4.
    void Text(const char* text);
    void Raw(const void* bytes, size_t n);
    std::vector<uint8_t>& Bytes() { return _bytes; }
    size_t Size() const { return _bytes.size(); }

private:
    std::vector<uint8_t> _bytes;
};

// Checked little-endian reads: once a read runs past the end or a check fails, the first reason is
// kept and every later read gives zero.
class StateReader {
public:
    StateReader(const uint8_t* data, size_t size) : _data(data), _size(size) {}
    uint8_t U8();
    int16_t I16();
    uint32_t U32();
    int32_t I32();
    uint64_t U64();
    float F32();
    double F64();
    // Up to the zero byte; a text without one fails.
    std::string Text();
    bool Raw(void* out, size_t n);
    // A count of items that take at least minBytes each: negative or more than the bytes left fail.
    int32_t Count(const char* what, size_t minBytes);
    void Fail(const std::string& why);
    bool Ok() const { return _ok; }
    const std::string& Error() const { return _error; }
    size_t Position() const { return _pos; }
    size_t Remaining() const { return _size - _pos; }

private:
    const uint8_t* _data;
    size_t _size;
    size_t _pos = 0;
    bool _ok = true;
    std::string _error;
};

// ---- Writing ----
// One save's record of what was written: object identities and the instances' positions.
class InstanceSerializingContext {
public:
    explicit InstanceSerializingContext(const std::vector<CInstance*>& instances);
    // One instance record; true.
    bool SerializeInstance(StateWriter& out, CInstance* instance);
    // One value relative to its owner (null for a preference value).
    void SerializeRValue(StateWriter& out, VXObjectBase* owner, const RValue& value);
    void SerializeVXObject(StateWriter& out, VXObjectBase* owner, VXObjectBase* object);
    void SerializeVXArray(StateWriter& out, VXObjectBase* owner, RefDynamicArrayOfRValue* array);
    // The reference header; true when nothing more is to be written (seen before or self).
    bool SerializeRef(StateWriter& out, VXObjectBase* owner, VXObjectBase* object);
    // The variable list of an object, its values relative to owner.
    // An instance record leaves out the peer's own view (`player_local`), which differs between peers.
    void SerializeVariables(StateWriter& out, VXObjectBase* owner, VXObjectBase* object, bool instanceRecord = false);
    void Serialize(StateWriter& out, CAnimCurve* curve);
    void Serialize(StateWriter& out, CAnimCurveChannel* channel);
    void Serialize(StateWriter& out, CCurvePoint* point);

private:
    int32_t _nextRef = 0;
    std::unordered_map<VXObjectBase*, int32_t> _refs;
    std::unordered_map<int32_t, int32_t> _positions;  // instance id -> place in the list
};

// ---- Reading ----
// A record read from a state, before it is put into an instance of the room.
struct InstanceFixup {
    RValue* target;
    int32_t id;
    int32_t objectIndex;
};

class InstanceDeserializingContext {
public:
    // ids: the instance-id table (position -> id), empty when there is none.
    explicit InstanceDeserializingContext(std::vector<int32_t> ids);
    // Reads one record into instance; false (with the reason in the reader) on damaged data.
    bool DeserializeInstance(StateReader& in, CInstance* instance, bool resurrect);
    bool DeserializeRValue(StateReader& in, VXObjectBase* owner, VXObjectBase* container, RValue& value);
    bool DeserializeVXObject(StateReader& in, VXObjectBase* owner, VXObjectBase* container, RValue& value);
    bool DeserializeVXArray(StateReader& in, VXObjectBase* owner, VXObjectBase* container, RValue& value);
    // The reference header of an array or object of the kind (OBJECT_KIND_*): a new object made
    // (the caller reads its contents), one seen before, the owner, or a new empty array.
    bool DeserializeRef(StateReader& in, VXObjectBase* owner, VXObjectBase* container, RValue& value, int kind);
    // Variables read into object, values relative to owner.
    bool DeserializeVariables(StateReader& in, VXObjectBase* owner, VXObjectBase* object);
    bool Deserialize(StateReader& in, CAnimCurve* curve);
    bool Deserialize(StateReader& in, CAnimCurveChannel* channel);
    bool Deserialize(StateReader& in, CCurvePoint* point);
    // A new object of the kind, registered with the collector's barrier against container.
    bool CreateObjectBase(StateReader& in, RValue& value, int kind, VXObjectBase* container);
    // The instance with that id (or null).
    CInstance* findInstance(int32_t id);
    // Resolves the queued instance references; script error for one that does not exist.
    void PerformPostfix();

private:
    // A method of the function index read next, bound to container as the built-in "method" does.
    bool MakeMethod(StateReader& in, VXObjectBase* container, RValue& value);
    bool ReadBoundSelf(StateReader& in, VXObjectBase* owner, CScriptRef* method);
    // Moves a read value into its cell (the fix-ups that wait on it follow).
    void MoveValue(VXObjectBase* container, RValue& from, RValue* to);

    std::vector<int32_t> _ids;
    std::unordered_map<int32_t, VXObjectBase*> _objects;
    std::vector<InstanceFixup> _fixups;
    bool _isNew = false;  // whether the last reference header made a new object
};

// Writes the instance count and records of the room's live managed instances (active-list order)
// and makes the id table (uint32 count, then the ids) as a new[] array; true.
bool SaveManagedInstances(StateWriter& out, unsigned char*& ids, int& ids_size, int& count);
// Reads the instance count and records into the room (see LoadGameState).
bool LoadManagedInstances(StateReader& in, const unsigned char* ids, int ids_size);
// A room instance of the dummy object with the next record read into it (a new id).
CInstance* ResurrectManagedInstance(StateReader& in, InstanceDeserializingContext& context);
// Puts an instance back on its recorded layer when another holds it.
void RestoreInstanceLayer(CInstance* instance);
// Reads the instance count and records into detached instances (not in the room) that the caller
// frees with FreeDetachedInstances; false on damaged data.
bool DeserializeInstances(StateReader& in, std::vector<CInstance*>& out);
void FreeDetachedInstances(std::vector<CInstance*>& instances);
// The room's live managed instances in active-list order.
std::vector<CInstance*> CollectManagedInstances();

// One script value in the state's value encoding, without owner or instances (player
// preferences). Decoding refuses damaged data with false.
std::vector<uint8_t> EncodeValue(const RValue& value);
bool DecodeValue(const uint8_t* data, int size, RValue& out);

// ---- Summary ----
void log_game_state_summary(const unsigned char* state, int size);
void log_instance_info(CInstance* instance);

}  // namespace Rollback
