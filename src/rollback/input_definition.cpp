/*
 * Turns the game's declared inputs into a fixed bit layout. Each code takes a set width, in
 * ascending code order, and each frame the local devices are polled into that layout. The
 * synchronised per-player slices of a combined buffer are then moved into place. A player's slice
 * is decoded back into a struct of reals with held, pressed and released fields. The calls run in
 * this order: the definition is set first (or the default is used), then InitInputBuffers, then
 * each frame PollInput, the exchange into GetInputBuffer, CommitInputBuffer and CreateInputStruct.
 */
#include "rollback/input_definition.h"

#include "input/gamepad.h"
#include "input/gamepad_layer.h"
#include "input/io_main.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "room/window_views.h"
#include "value/array.h"
#include "value/object_base.h"
#include "value/rvalue.h"
#include "value/variable_names.h"

#include <algorithm>
#include <set>

namespace Rollback {

std::vector<InputEntry> definition;
int input_size = 0;
std::map<int, std::vector<InputEntry>> input_mocks;

namespace {

// Triggers are stored as 0..250 and axes as 0..500. Eight and nine bits hold these ranges. The
// 14-bit window position keeps only 0..16383.
constexpr int kTriggerBits = 8;
constexpr int kAxisBits = 9;
constexpr int kWindowBits = 14;

InputBuffer local_input;
std::vector<InputBuffer> player_input;
std::vector<InputBuffer> player_input_last;
InputBuffer combined_scratch_buffer;
InputBuffer combined_input;
int num_players = 0;

bool IsMouseButton(int code) { return code >= 1 && code <= 5; }
bool IsTrigger(int code) { return code == 0x8007 || code == 0x8008; }
bool IsAxis(int code) { return code >= 0x8011 && code <= 0x8014; }
bool IsPad(int code) { return code >= 0x8001 && code <= 0x8014; }
bool IsPosition(int code) { return code >= 0xA000 && code <= 0xA003; }

// Pad codes are polled when any pad is connected, but their values are always read from pad 0.
bool AnyPadConnected() {
    for (int i = 0; i < QSGamePad::msGamePadCount; ++i)
        if (QSGamePad* pad = QSGamePad::Get(i); pad && pad->IsConnected()) return true;
    return false;
}

void SizeBuffer(InputBuffer& b, int n) { b.SetSize(n); }

// The struct's variables in the order of its variable map, with their names.
template <typename F>
void ForEachVariable(VXObjectBase* obj, F&& f) {
    // Occupied slots of the hashed map are those with a nonzero hash. Unset values are skipped in
    // both the map and the array.
    if (obj->m_yyvarsMap) {
        for (int i = 0; i < obj->m_yyvarsMap->m_curSize; ++i) {
            const auto& e = obj->m_yyvarsMap->m_elements[i];
            if (e.hash != 0 && e.v != nullptr && KIND_RValue(e.v) != VALUE_UNSET) f(Code_Variable_Find_Name(0, e.k), e.v);
        }
    }
    if (obj->m_yyvars)
        for (uint32_t id = 0; id < obj->m_nvars; ++id)
            if (KIND_RValue(&obj->m_yyvars[id]) != VALUE_UNSET) f(Code_Variable_Find_Name(0, int(id)), &obj->m_yyvars[id]);
}

int CountVariables(VXObjectBase* obj) {
    int n = 0;
    if (obj) ForEachVariable(obj, [&](const char*, RValue*) { ++n; });
    return n;
}

void SetReal(VXObjectBase* obj, const std::string& name, double v) { obj->Add(name.c_str(), v); }

// Several codes under one label act as a logical OR: a label is written only while unset or 0.
void SetIfZeroOrUnset(VXObjectBase* obj, std::set<std::string>& seen, const std::string& label, float value) {
    if (seen.count(label)) {
        RValue* cur = obj->FindValue(label.c_str());
        if (cur && REAL_RValue(cur) != 0.0) return;
    }
    seen.insert(label);
    SetReal(obj, label, double(value));
}

}  // namespace

void InputBuffer::SetSize(int n) {
    // A resize zero-fills the buffer. An unchanged size keeps the old contents.
    if (n != int(_bytes.size())) _bytes.assign(size_t(std::max(n, 0)), 0);
}
void InputBuffer::Clear() { std::fill(_bytes.begin(), _bytes.end(), 0); }
void InputBuffer::SetBit(int bit, bool on) {
    // Bits outside the buffer are ignored on writing and read as 0.
    if (bit < 0 || bit / 8 >= int(_bytes.size())) return;
    const uint8_t mask = uint8_t(1u << (bit % 8));
    _bytes[size_t(bit / 8)] = on ? uint8_t(_bytes[size_t(bit / 8)] | mask) : uint8_t(_bytes[size_t(bit / 8)] & ~mask);
}
bool InputBuffer::GetBit(int bit) const {
    if (bit < 0 || bit / 8 >= int(_bytes.size())) return false;
    return (_bytes[size_t(bit / 8)] >> (bit % 8)) & 1;
}

int GetInputBits(int code) {
    if (IsTrigger(code)) return kTriggerBits;
    if (IsAxis(code)) return kAxisBits;
    if (code == 0xA000 || code == 0xA001) return 32;
    if (code == 0xA002 || code == 0xA003) return kWindowBits;
    return 1;
}

bool compareInput(const InputEntry& a, const InputEntry& b) { return a.code < b.code; }

// Gives the bit length of n. For 5 (101b), clz is 29, giving 3. For 0 it gives 0.
int BitsNeeded(unsigned n) { return n == 0 ? 0 : 32 - __builtin_clz(n); }

// Sorting by code makes the layout depend on the codes and not on the struct's variable order.
void SortInputDefinitions() { std::stable_sort(definition.begin(), definition.end(), compareInput); }

void ClearInputDefinition() {
    definition.clear();
    input_size = 0;
}

void SetInputDefinition(VXObjectBase* def) {
    if (CountVariables(def) == 0) {
        VXErrorC("Empty input definition.");
        return;
    }
    std::vector<InputEntry> entries;
    std::set<int> seen;
    int total = 0;
    // A code may appear only once, though one label may carry several codes. Total keeps a running
    // bit count for the size check.
    auto push = [&](const char* label, int code) {
        if (!seen.insert(code).second) {
            VXError("Input definition contains constant %d twice which is not allowed.", code);
            return false;
        }
        total += GetInputBits(code);
        rel_csol->Output("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label, code, total);
        entries.push_back({label, code});
        return true;
    };
    bool ok = true;
    ForEachVariable(def, [&](const char* label, RValue* v) {
        if (!ok) return;
        if (KIND_RValue(v) == VALUE_REAL) {
            ok = push(label, int(REAL_RValue(v)));
            return;
        }
        if (KIND_RValue(v) == VALUE_ARRAY && v->pArray) {
            for (int i = 0; ok && i < v->pArray->length; ++i) {
                RValue* e = &v->pArray->m_Array[i];
                if (KIND_RValue(e) != VALUE_REAL) {
                    VXError("Input definition with label %s is not a real value or array of reals.", label);
                    ok = false;
                    return;
                }
                ok = push(label, int(REAL_RValue(e)));
            }
            return;
        }
        VXError("Input definition with label %s is not a real value or array of reals.", label);
        ok = false;
    });
    if (!ok) return;
    // A definition over the library's input record could not travel.
    if ((total + 7) / 8 > 30) {
        VXError("Input definition takes %d bytes, more than the 30 allowed.", (total + 7) / 8);
        return;
    }
    // The previous definition is replaced only when the whole struct was valid.
    definition = std::move(entries);
    SortInputDefinitions();
    input_size = (total + 7) / 8;
}

void SetMockInputDefinition(int player, VXObjectBase* def) {
    if (CountVariables(def) == 0) {
        VXError("Empty mock input definition for player_id %d.", player);
        return;
    }
    std::vector<InputEntry> mocks;
    ForEachVariable(def, [&](const char* label, RValue* v) {
        if (KIND_RValue(v) != VALUE_REAL) VXErrorC("Mock definition contains non-real value.");
        const int code = int(REAL_RValue(v));
        rel_csol->Output("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n", label, code, player);
        mocks.push_back({label, code});
    });
    // A player's mocks replace any earlier ones. They are not sorted and take no bits in the
    // layout.
    input_mocks[player] = std::move(mocks);
}

void MakeDefaultInputDefinition() {
    if (!definition.empty()) return;
    // Twelve one-bit keys give 12 bits, which round up to 2 bytes.
    definition = {{"space", 32}, {"left", 37}, {"up", 38}, {"right", 39}, {"down", 40}, {"a", 65},
                  {"c", 67},     {"d", 68},    {"s", 83},  {"w", 87},     {"x", 88},    {"z", 90}};
    SortInputDefinitions();
    input_size = 2;
}

void InitInputBuffers(int players) {
    num_players = players;
    SizeBuffer(local_input, input_size);
    player_input.resize(size_t(players));
    player_input_last.resize(size_t(players));
    for (auto& b : player_input) SizeBuffer(b, input_size);
    for (auto& b : player_input_last) SizeBuffer(b, input_size);
    // Player i's slice of the combined buffers starts at byte i * input_size.
    SizeBuffer(combined_input, players * input_size);
    SizeBuffer(combined_scratch_buffer, players * input_size);
}

void ResetInputBuffers() {
    input_mocks.clear();
    player_input.clear();
    player_input_last.clear();
    num_players = 0;
}

void WriteLocalBits(int value, int width, int bit) {
    // Writes the lowest `width` bits of value, most significant first, to match ReadBits. Higher
    // bits and the sign are dropped.
    for (int i = 0; i < width; ++i) local_input.SetBit(bit + i, (unsigned(value) >> (width - 1 - i)) & 1);
}

int ReadBits(const InputBuffer& buffer, int code, int& bit) {
    const int width = GetInputBits(code);
    unsigned value = 0;
    for (int i = 0; i < width; ++i) value = value << 1 | unsigned(buffer.GetBit(bit + i));
    bit += width;
    return int(value);
}

InputBuffer* PollInput() {
    local_input.SetSize(input_size);
    local_input.Clear();
    const bool pads = AnyPadConnected();
    int bit = 0;
    for (const InputEntry& e : definition) {
        const int w = GetInputBits(e.code);
        int value = 0;
        if (IsMouseButton(e.code)) {
            value = IO_Button_Down(e.code, 0);
        } else if (e.code == 0xA000 || e.code == 0xA001) {
            int rx = 0, ry = 0;
            // Only the needed coordinate is converted, and the other is passed as 0.
            if (e.code == 0xA000) GR_Window_Views_Convert(g_MousePosX[0], 0, rx, ry);
            else GR_Window_Views_Convert(0, g_MousePosY[0], rx, ry);
            value = e.code == 0xA000 ? rx : ry;
        } else if (e.code == 0xA002 || e.code == 0xA003) {
            value = e.code == 0xA002 ? g_MousePosX[0] : g_MousePosY[0];
        } else if (e.code == 0xA004) {
            value = IO_Wheel_Up(0);
        } else if (e.code == 0xA005) {
            value = IO_Wheel_Down(0);
        } else if (IsPad(e.code)) {
            if (pads) {
                QSGamePad* pad = QSGamePad::Get(0);
                if (IsAxis(e.code)) {
                    const int axis = TranslateGamepadAxisM(0, e.code);
                    const float a = pad && axis >= 0 ? pad->AxisValue(axis) : 0.0f;
                    // An axis of -1..1 maps to 0..500. For example, 0 maps to 250 and 1 maps to
                    // 500.
                    value = int((a + 1.0f) * 500.0f * 0.5f);
                } else {
                    const int button = TranslateGamepadButtonM(0, e.code);
                    // A trigger value of 1 gives 250.
                    if (IsTrigger(e.code)) value = int((pad && button >= 0 ? pad->ButtonValue(button) : 0.0f) * 250.0f);
                    else value = pad && button >= 0 && pad->ButtonDown(button);
                }
            }
        } else {
            value = IO_Key_Down(e.code);
        }
        WriteLocalBits(value, w, bit);
        bit += w;
    }
    return &local_input;
}

void CommitInputBuffer() {
    // Each player's last input is taken from combined_input before that buffer is overwritten
    // below, so last always holds the previous committed frame. If the source buffer is too short,
    // the copy is skipped.
    for (int i = 0; i < num_players; ++i) {
        const int at = i * input_size;
        auto slice = [&](InputBuffer& from, InputBuffer& to) {
            to.SetSize(input_size);
            if (at + input_size <= from.GetSize()) std::copy_n(from.GetBuffer() + at, input_size, to.GetBuffer());
        };
        slice(combined_input, player_input_last[size_t(i)]);
        slice(combined_scratch_buffer, player_input[size_t(i)]);
    }
    // After this, combined_input holds this frame's inputs, which become next frame's "last".
    combined_input = combined_scratch_buffer;
}

VXObjectBase* CreateInputStruct(int player, bool sync_test) {
    VXObjectBase* obj = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    // An out-of-range player still gets an empty struct after the error.
    if (player < 0 || player >= num_players) {
        VXError("Input player_id %d is out of range.", player);
        return obj;
    }
    const InputBuffer& now = player_input[size_t(player)];
    const InputBuffer& before = player_input_last[size_t(player)];
    std::set<std::string> seen;
    int bit = 0;
    for (const InputEntry& e : definition) {
        const int at = bit;
        // A 32-bit position is cast through int32_t, so negative room coordinates come back
        // negative. Triggers and axes are scaled back to 0..1 and -1..1.
        const int raw = ReadBits(now, e.code, bit);
        if (IsPosition(e.code)) {
            SetIfZeroOrUnset(obj, seen, e.label, float(int32_t(raw)));
        } else if (IsTrigger(e.code)) {
            SetIfZeroOrUnset(obj, seen, e.label, float(raw) / 250.0f);
        } else if (IsAxis(e.code)) {
            SetIfZeroOrUnset(obj, seen, e.label, float(raw) / 500.0f * 2.0f - 1.0f);
        } else {
            // The previous frame's value is read from the same bit position. Raw 1 with previous 0
            // gives pressed 1. Raw 0 with previous 1 gives released 1.
            int prevBit = at;
            const int was = ReadBits(before, e.code, prevBit);
            SetIfZeroOrUnset(obj, seen, e.label, float(raw));
            SetIfZeroOrUnset(obj, seen, e.label + "_pressed", float(raw && !was));
            SetIfZeroOrUnset(obj, seen, e.label + "_released", float(!raw && was));
        }
    }
    if (!sync_test) return obj;
    auto mocks = input_mocks.find(player);
    if (mocks == input_mocks.end()) return obj;
    const bool pads = AnyPadConnected();
    // Mock entries read the local devices directly and overwrite fields with Add, without the OR
    // rule. Pad entries are skipped when there is no pad.
    for (const InputEntry& e : mocks->second) {
        const char* l = e.label.c_str();
        auto three = [&](bool held, bool pressed, bool released) {
            obj->Add(l, held);
            obj->Add((e.label + "_pressed").c_str(), pressed);
            obj->Add((e.label + "_released").c_str(), released);
        };
        if (IsMouseButton(e.code)) {
            three(IO_Button_Down(e.code, 0), IO_Button_Pressed(e.code, 0), IO_Button_Released(e.code, 0));
        } else if (e.code == 0xA000 || e.code == 0xA001) {
            int rx = 0, ry = 0;
            GR_Window_Views_Convert(g_MousePosX[0], g_MousePosY[0], rx, ry);
            obj->Add(l, double(e.code == 0xA000 ? rx : ry));
        } else if (e.code == 0xA002 || e.code == 0xA003) {
            obj->Add(l, double(e.code == 0xA002 ? g_MousePosX[0] : g_MousePosY[0]));
        } else if (IsPad(e.code)) {
            if (!pads) continue;
            QSGamePad* pad = QSGamePad::Get(0);
            if (!pad) continue;
            if (IsAxis(e.code)) {
                const int axis = TranslateGamepadAxisM(0, e.code);
                obj->Add(l, double(axis >= 0 ? pad->AxisValue(axis) : 0.0f));
            } else {
                const int button = TranslateGamepadButtonM(0, e.code);
                if (IsTrigger(e.code)) obj->Add(l, double(button >= 0 ? pad->ButtonValue(button) : 0.0f));
                else if (button >= 0) three(pad->ButtonDown(button), pad->ButtonPressed(button), pad->ButtonReleased(button));
            }
        } else {
            three(IO_Key_Down(e.code), IO_Key_Pressed(e.code), IO_Key_Released(e.code));
        }
    }
    return obj;
}

int GetInputSize() { return input_size; }
int GetNumPlayers() { return num_players; }
// This is the combined buffer the exchanged inputs are written into before CommitInputBuffer
// copies them.
InputBuffer& GetInputBuffer() { return combined_scratch_buffer; }
InputBuffer& GetInputState() { return combined_input; }
InputBuffer& GetPlayerInput(int player) { return player_input.at(size_t(player)); }

}  // namespace Rollback
