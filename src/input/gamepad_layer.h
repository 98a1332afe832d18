// The platform gamepad layer: SDL's joysticks and game controllers feeding the pad table.
//
// Each pad's arrays hold the device's raw buttons, axes and hats as SDL numbers them. A pad with a
// controller mapping has, after its raw buttons, the sixteen mapped controls of the runner's
// button codes 0x8001..0x8010 in code order (analogue, 0..1, triggers included), and after its raw
// axes the four mapped stick axes of the codes 0x8011..0x8014; the translate functions point the
// runner's codes there.
#pragma once

#include <string>

// Starts SDL's joystick and game-controller subsystems once; false when they cannot start.
bool GamepadStartSdl();
// The mappings SDL knows for this platform, one line each after a comment line, with the
// platform field.
std::string GamepadSdlMappingText();

// Opens the subsystems and makes four pads, not connected.
void GamepadInitM();
// Once per step: follows devices that arrived or left and feeds every connected pad.
void GamepadUpdateM();
// The pad index to read for a runner code; -1 reads as not held and 0.
int TranslateGamepadButtonM(int device, int code);
int TranslateGamepadAxisM(int device, int code);
bool GamepadSupportedM();
void GamepadReportFailureM();
// Hands the pad's motor speeds to the device's rumble where it has one.
void GamepadVibrateM(int device);
// Deletes every pad and closes the devices.
void GamepadQuitM();
