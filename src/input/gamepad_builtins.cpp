/*
 * Implements the gamepad script built-ins over the pad table. Each built-in first presets its
 * result, then finds the pad from the first argument and answers through QSGamePad. A device
 * outside the table or an empty slot leaves the preset result, except in the mapping and GUID
 * queries, which tell the two cases apart. Button and axis codes go through the platform
 * translation with the device number before the pad reads them. Gamepad_Start rebuilds the mapping
 * database from built-in text, a file and an environment variable, then starts the platform layer.
 */
#include "input/gamepad_builtins.h"

#include <cstdlib>
#include <string>
#include "input/gamepad.h"
#include "input/gamepad_layer.h"
#include "input/gamepad_mapping.h"
#include "platform/console.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/ref_string.h"

namespace {

// The pad of the first argument; null for a device outside the table (the preset result stays)
// and for an empty slot.
QSGamePad* PadArg(RValue* args, bool& inRange)
{
    const int device = VXGetInt32(args, 0);
    // For example, with 4 slots, device 4 or -1 is out of range, while device 2 is in range even
    // when its slot is null.
    inRange = device >= 0 && device < QSGamePad::msGamePadCount;
    return inRange ? QSGamePad::ms_ppGamePads[device] : nullptr;
}

QSGamePad* PadArg(RValue* args)
{
    bool inRange = false;
    return PadArg(args, inRange);
}

void SetFlag(RValue& result, bool on)
{
    // Script booleans are returned as the reals 1 and 0.
    SetResultReal(result, on ? 1.0 : 0.0);
}

// A memory-manager text as the string result, freed.
void SetOwnedText(RValue& result, char* text)
{
    VXCreateString(&result, text);
    // The string result is made first, so the text can be freed straight after.
    vx_free(text);
}

using ButtonRead = bool (QSGamePad::*)(int) const;

void CheckButton(RValue& result, RValue* args, ButtonRead read)
{
    // Reads the device and code before the pad lookup, because the translation needs both.
    SetResultReal(result, 0.0);
    const int device = VXGetInt32(args, 0);
    const int code = VXGetInt32(args, 1);
    if (QSGamePad* pad = PadArg(args)) SetFlag(result, (pad->*read)(TranslateGamepadButtonM(device, code)));
}

// The text a mapping and GUID query answers for a pad: "device index out of range" outside the
// table, the fallback for an empty slot.
bool PadForText(RValue& result, RValue* args, QSGamePad*& pad)
{
    bool inRange = false;
    pad = PadArg(args, inRange);
    if (!inRange) {
        VXCreateString(&result, "device index out of range");
        return false;
    }
    // True also for an empty slot, with pad left null; callers give their fallback text for it.
    return true;
}

const char* OptionName(RValue* args, int i)
{
    // A non-string name becomes null, which GetOption treats as no match.
    return KIND_RValue(&args[i]) == VALUE_STRING ? VXGetString(args, i) : nullptr;
}

}  // namespace

void Gamepad_Start()
{
    // The database is cleared first so a restart does not add mappings twice. The built-in text
    // goes in before the file and the environment line.
    SGamepadMapping::ClearDatabase();
    const std::string builtin = GamepadSdlMappingText();
    SGamepadMapping::CreateFromFileAsString(builtin.data(), static_cast<int>(builtin.size()));
    SGamepadMapping::CreateFromFile("gamecontrollerdb.txt");
    // The environment variable holds a single mapping line. If it does not parse, it is logged and
    // skipped.
    if (const char* env = std::getenv("SDL_GAMECONTROLLERCONFIG")) {
        if (SGamepadMapping* mapping = SGamepadMapping::CreateFromString(env)) SGamepadMapping::AddToDatabase(mapping);
        else rel_csol->Output("Unable to parse mapping string - %s\n", env);
    }
    GamepadInitM();
}

void F_GamepadSupported(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetFlag(result, GamepadSupportedM());
}

void F_GamepadGetDeviceCount(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The count includes empty slots.
    SetResultReal(result, QSGamePad::msGamePadCount);
}

void F_GamepadConnected(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    if (QSGamePad* pad = PadArg(args)) SetFlag(result, pad->IsConnected());
}

void F_GamepadGetDescription(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    QSGamePad* pad = PadArg(args);
    // Out of range and empty slot both give an empty string.
    VXCreateString(&result, pad != nullptr ? pad->GetDeviceId() : "");
}

void F_GamepadGetButtonThreshold(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    if (QSGamePad* pad = PadArg(args)) SetResultReal(result, pad->ButtonThreshold());
}

void F_GamepadSetButtonThreshold(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    QSGamePad* pad = PadArg(args);
    if (pad == nullptr) return;
    const double t = VXGetReal(args, 1);
    // Also rejects NaN, because both comparisons fail for it.
    if (!(t >= 0.0 && t <= 1.0)) VXError("Button threshold is outside the accepted range");
    pad->SetButtonThreshold(static_cast<float>(t));
}

void F_GamepadGetAxisDeadzone(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    if (QSGamePad* pad = PadArg(args)) SetResultReal(result, pad->AxisDeadzone());
}

void F_GamepadSetAxisDeadzone(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    QSGamePad* pad = PadArg(args);
    if (pad == nullptr) return;
    const double d = VXGetReal(args, 1);
    if (!(d >= 0.0 && d <= 1.0)) VXError("Axis dead zone is outside the accepted range");
    pad->SetAxisDeadzone(static_cast<float>(d));
}

void F_GamepadButtonCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    if (QSGamePad* pad = PadArg(args)) SetResultReal(result, pad->ButtonCount());
}

void F_GamepadButtonCheck(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CheckButton(result, args, &QSGamePad::ButtonDown);
}

void F_GamepadButtonCheckPressed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CheckButton(result, args, &QSGamePad::ButtonPressed);
}

void F_GamepadButtonCheckReleased(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CheckButton(result, args, &QSGamePad::ButtonReleased);
}

void F_GamepadButtonValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    const int device = VXGetInt32(args, 0);
    const int code = VXGetInt32(args, 1);
    if (QSGamePad* pad = PadArg(args)) SetResultReal(result, pad->ButtonValue(TranslateGamepadButtonM(device, code)));
}

void F_GamepadAxisCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    if (QSGamePad* pad = PadArg(args)) SetResultReal(result, pad->AxisCount());
}

void F_GamepadAxisValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    const int device = VXGetInt32(args, 0);
    const int code = VXGetInt32(args, 1);
    // Axis codes use their own translation, which can add the negate or axis-as-button bits the
    // pad reads.
    if (QSGamePad* pad = PadArg(args)) SetResultReal(result, pad->AxisValue(TranslateGamepadAxisM(device, code)));
}

void F_GamepadHatValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    // The hat index goes to the pad untranslated.
    const int hat = VXGetInt32(args, 1);
    if (QSGamePad* pad = PadArg(args)) SetResultReal(result, pad->HatValue(hat));
}

void F_GamepadHatCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    if (QSGamePad* pad = PadArg(args)) SetResultReal(result, pad->HatCount());
}

void F_GamepadRemoveMapping(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    if (QSGamePad* pad = PadArg(args)) pad->RemoveMapping();
}

void F_GamepadAddMapping(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    QSGamePad* pad = PadArg(args);
    const char* line = VXGetString(args, 1);
    if (pad != nullptr) pad->AddMapping(line);
}

void F_GamepadGetMapping(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    QSGamePad* pad = nullptr;
    if (!PadForText(result, args, pad)) return;
    // An empty slot gives "no mapping", the same as a pad without one.
    char* text = pad != nullptr ? pad->GetMappingString() : nullptr;
    if (text == nullptr) VXCreateString(&result, "no mapping");
    else SetOwnedText(result, text);
}

void F_GamepadGetGuid(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    QSGamePad* pad = nullptr;
    if (!PadForText(result, args, pad)) return;
    const char* guid = pad != nullptr ? pad->GetGuid() : nullptr;
    // "none" covers both an empty slot and a pad whose GUID text is empty.
    VXCreateString(&result, guid != nullptr ? guid : "none");
}

void F_GamepadSetVibration(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    const int device = VXGetInt32(args, 0);
    QSGamePad* pad = PadArg(args);
    if (pad == nullptr) return;
    // Speeds are clamped to 0..1 and stored first, then the platform layer is told the device
    // number.
    pad->SetMotorSpeeds(static_cast<float>(VXGetReal(args, 1)), static_cast<float>(VXGetReal(args, 2)));
    GamepadVibrateM(device);
}

void F_GamepadAddMappingFromString(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const char* line = VXGetString(args, 0);
    // On success the mapping is added to the shared database, not to any pad. Failure only logs,
    // and the result is never set.
    if (SGamepadMapping* mapping = SGamepadMapping::CreateFromString(line)) SGamepadMapping::AddToDatabase(mapping);
    else rel_csol->Output("Unable to parse mapping string - %s\n", line != nullptr ? line : "");
}

void F_GamepadAddMappingFromFile(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The result is whatever CreateFromFile returns, as a real.
    SetResultReal(result, SGamepadMapping::CreateFromFile(VXGetString(args, 0)));
}

void F_GamepadGetDatabase(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The database text is a memory-manager block; SetOwnedText copies it into the result and
    // frees it.
    SetOwnedText(result, SGamepadMapping::DatabaseToString());
}

void F_GamepadSetColour(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    QSGamePad* pad = PadArg(args);
    const int colour = VXGetInt32(args, 1);
    // Keeps 24 colour bits and sets bit 24, so 0xFF0000 becomes 0x1FF0000. The pad's SetColour
    // ignores its arguments.
    if (pad != nullptr) pad->SetColour(0, (colour & 0xFFFFFF) | 0x1000000);
}

void F_GamepadSetOption(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultBool(result, false);
    const int device = VXGetInt32(args, 0);
    QSGamePad* pad = PadArg(args);
    if (pad == nullptr) return;
    const char* name = OptionName(args, 1);
    // False when the name is not a string or no slot has that name.
    const bool found = pad->SetOption(name, &args[2]);
    if (!found) rel_csol->Output("Failed to set option '%s' for gamepad %d.\n", name != nullptr ? name : "", device);
    SetResultBool(result, found);
}

void F_GamepadGetOption(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The result is reset to undefined before any return, so every failure path answers undefined.
    FREE_RValue(&result);
    result = RValue{};
    result.kind = VALUE_UNDEFINED;
    const int device = VXGetInt32(args, 0);
    QSGamePad* pad = PadArg(args);
    if (pad == nullptr) return;
    const char* name = OptionName(args, 1);
    GamepadOption* option = pad->GetOption(name);
    if (option == nullptr) {
        rel_csol->Output("Could not get option '%s' for gamepad %d.\n", name != nullptr ? name : "", device);
        return;
    }
    // The result gets its own copy of the option's value; the slot keeps the original.
    COPY_RValue(&result, &option->value);
}
