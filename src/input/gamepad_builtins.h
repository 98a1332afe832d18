// The gamepad built-ins: pads by device number, and the controller mapping database.
#pragma once

#include "value/rvalue.h"

class CInstance;

// Loads the mapping database (SDL's mappings, "gamecontrollerdb.txt", SDL_GAMECONTROLLERCONFIG)
// and starts the platform gamepad layer; after the family's registration.
void Gamepad_Start();

#define GAMEPAD_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

GAMEPAD_BUILTIN(F_GamepadSupported);
GAMEPAD_BUILTIN(F_GamepadGetDeviceCount);
GAMEPAD_BUILTIN(F_GamepadConnected);
GAMEPAD_BUILTIN(F_GamepadGetDescription);
GAMEPAD_BUILTIN(F_GamepadGetButtonThreshold);
GAMEPAD_BUILTIN(F_GamepadSetButtonThreshold);
GAMEPAD_BUILTIN(F_GamepadGetAxisDeadzone);
GAMEPAD_BUILTIN(F_GamepadSetAxisDeadzone);
GAMEPAD_BUILTIN(F_GamepadButtonCount);
GAMEPAD_BUILTIN(F_GamepadButtonCheck);
GAMEPAD_BUILTIN(F_GamepadButtonCheckPressed);
GAMEPAD_BUILTIN(F_GamepadButtonCheckReleased);
GAMEPAD_BUILTIN(F_GamepadButtonValue);
GAMEPAD_BUILTIN(F_GamepadAxisCount);
GAMEPAD_BUILTIN(F_GamepadAxisValue);
GAMEPAD_BUILTIN(F_GamepadHatValue);
GAMEPAD_BUILTIN(F_GamepadHatCount);
GAMEPAD_BUILTIN(F_GamepadRemoveMapping);
GAMEPAD_BUILTIN(F_GamepadAddMapping);
GAMEPAD_BUILTIN(F_GamepadGetMapping);
GAMEPAD_BUILTIN(F_GamepadGetGuid);
GAMEPAD_BUILTIN(F_GamepadSetVibration);
GAMEPAD_BUILTIN(F_GamepadAddMappingFromString);
GAMEPAD_BUILTIN(F_GamepadAddMappingFromFile);
GAMEPAD_BUILTIN(F_GamepadGetDatabase);
GAMEPAD_BUILTIN(F_GamepadSetColour);
GAMEPAD_BUILTIN(F_GamepadSetOption);
GAMEPAD_BUILTIN(F_GamepadGetOption);
