/*
 * Feeds SDL joysticks into the runner's pad table. Slot i of g_devices pairs with
 * QSGamePad::ms_ppGamePads[i], and a slot is taken while it holds an open joystick. GamepadInitM
 * makes four empty slots. Each GamepadUpdateM then drops detached devices, opens new ones into the
 * first free slot, passes every open device's raw and mapped readings to its pad, and renews
 * lasting rumble. The translate functions turn runner codes at or above 0x8000 into indices within
 * the mapped tail that Feed appends after the raw controls. Nothing is read until GamepadStartSdl
 * has succeeded.
 */
#include "input/gamepad_layer.h"

#include <SDL2/SDL.h>

#include <vector>
#include "input/gamepad.h"
#include "input/gamepad_mapping.h"
#include "platform/console.h"

namespace {

// The pads GamepadInitM makes before any device arrives; FreeSlot adds slots when more devices
// arrive than there are free pads.
constexpr int kStartPads = 4;
// The translate functions subtract these bases: codes from 0x8001 give positions in the sixteen
// mapped buttons, and codes from 0x8011 give positions in the four mapped axes.
constexpr int kFirstButtonCode = 0x8001;
constexpr int kFirstAxisCode = 0x8011;
// Standard controls of the button codes 0x8001..0x8010: face buttons 1-4, shoulders, triggers,
// select, start, stick presses, d-pad up, down, left, right.
constexpr int kMappedButtons[] = {0, 1, 2, 3, 4, 5, 6, 7, kGPControl_Back, 9, 10, 11, 12, 13, 14, 15};
// This order fixes the axis codes: 0x8011 is left X, 0x8012 left Y, 0x8013 right X and 0x8014
// right Y.
constexpr int kMappedAxes[] = {kGPControl_LeftX, kGPControl_LeftY, kGPControl_RightX, kGPControl_RightY};
constexpr int kMappedButtonCount = sizeof kMappedButtons / sizeof kMappedButtons[0];
constexpr int kMappedAxisCount = sizeof kMappedAxes / sizeof kMappedAxes[0];
// SDL caps one rumble request at this many milliseconds; a lasting vibration is asked for again.
constexpr Uint32 kRumbleMs = 0xFFFF;
// 30000 ms is under the 65535 ms that one request lasts, so GamepadUpdateM renews a non-zero
// vibration before it runs out.
constexpr Uint64 kRumbleRenewMs = 30000;

// The device behind one table slot.
struct Device {
    // Null marks an empty slot; DeviceOf, FreeSlot and GamepadUpdateM all test it.
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID id = -1;
    // Raw counts, clamped to zero; the mapped controls begin at these indices in the pad's arrays.
    int buttons = 0;
    int axes = 0;
    int hats = 0;
    // The speeds last sent and the tick they were sent at; non-zero speeds make GamepadUpdateM
    // renew the request.
    float sentLeft = 0.0f;
    float sentRight = 0.0f;
    Uint64 sentAt = 0;
};

bool g_sdlStarted = false;
std::vector<Device> g_devices;

float ScaleAxis(Sint16 v)
{
    // Dividing by 32767 above zero and by 32768 below maps SDL's -32768..32767 onto exactly -1..1;
    // for example, -32768 gives -1.0 and 16384 gives about 0.5.
    return v >= 0 ? static_cast<float>(v) / 32767.0f : static_cast<float>(v) / 32768.0f;
}

Device* DeviceOf(int device)
{
    // Null both for out-of-range device numbers and for slots with nothing open, so callers need
    // no separate bounds check.
    return device >= 0 && device < static_cast<int>(g_devices.size()) && g_devices[device].joystick != nullptr
               ? &g_devices[device]
               : nullptr;
}

void Close(Device& d)
{
    if (d.joystick != nullptr) SDL_JoystickClose(d.joystick);
    // Resetting the whole struct also zeroes the sent speeds, so a closed slot is never renewed.
    d = Device{};
}

void Lose(int slot)
{
    Close(g_devices[slot]);
    // The pad object stays, so FreeSlot can give the slot to the next device.
    if (QSGamePad* pad = QSGamePad::Get(slot)) {
        pad->SetDeviceId("");
        pad->SetConnected(false);
    }
}

// The first slot whose pad is free, growing the table when every one is taken.
int FreeSlot()
{
    // The device table is first brought up to the pad count, so g_devices[i] below stays in range.
    if (static_cast<int>(g_devices.size()) < QSGamePad::msGamePadCount) g_devices.resize(QSGamePad::msGamePadCount);
    for (int i = 0; i < QSGamePad::msGamePadCount; ++i) {
        QSGamePad* pad = QSGamePad::ms_ppGamePads[i];
        if (g_devices[i].joystick == nullptr && (pad == nullptr || !pad->IsConnected())) {
            if (pad == nullptr) QSGamePad::ms_ppGamePads[i] = new QSGamePad(0, 0);
            return i;
        }
    }
    // When no slot is free, the pad count grows by one, and the new last slot gets a fresh pad and
    // device entry.
    const int slot = QSGamePad::msGamePadCount;
    QSGamePad::SetGamePadCount(slot + 1);
    QSGamePad::ms_ppGamePads[slot] = new QSGamePad(0, 0);
    g_devices.resize(slot + 1);
    return slot;
}

bool IsOpen(SDL_JoystickID id)
{
    for (const Device& d : g_devices)
        if (d.joystick != nullptr && d.id == id) return true;
    return false;
}

void Arrive(int index)
{
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    // Arrive runs for every SDL index on every step, so a joystick already held in a slot is
    // skipped rather than opened twice.
    if (id < 0 || IsOpen(id)) return;
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (joystick == nullptr) return;
    const int slot = FreeSlot();
    Device& d = g_devices[slot];
    d.joystick = joystick;
    d.id = id;
    d.buttons = SDL_JoystickNumButtons(joystick);
    d.axes = SDL_JoystickNumAxes(joystick);
    d.hats = SDL_JoystickNumHats(joystick);
    // SDL gives a negative count on failure; clamping to zero keeps the vectors in Feed from being
    // sized negatively.
    d.buttons = d.buttons < 0 ? 0 : d.buttons;
    d.axes = d.axes < 0 ? 0 : d.axes;
    d.hats = d.hats < 0 ? 0 : d.hats;
    QSGamePad* pad = QSGamePad::ms_ppGamePads[slot];
    const char* name = SDL_JoystickName(joystick);
    pad->SetDeviceId(name != nullptr ? name : "");
    const SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick);
    pad->FindMappingFromGUID(guid.data);
    pad->UpdateCounts(d.buttons, d.axes, d.hats);
    pad->Clear();
    pad->SetConnected(true);
}

void Feed(int slot)
{
    Device& d = g_devices[slot];
    QSGamePad* pad = QSGamePad::Get(slot);
    if (pad == nullptr) return;
    std::vector<float> buttons(d.buttons), axes(d.axes);
    std::vector<int32_t> hats(d.hats);
    for (int i = 0; i < d.buttons; ++i) buttons[i] = SDL_JoystickGetButton(d.joystick, i) != 0 ? 1.0f : 0.0f;
    for (int i = 0; i < d.axes; ++i) axes[i] = ScaleAxis(SDL_JoystickGetAxis(d.joystick, i));
    for (int i = 0; i < d.hats; ++i) hats[i] = SDL_JoystickGetHat(d.joystick, i);
    // Mapped values go after the raw ones, but the counts passed stay the raw ones, so a mapped
    // control reads only raw inputs.
    if (const SGamepadMapping* mapping = pad->GetMapping()) {
        for (int id : kMappedButtons)
            buttons.push_back(mapping->GetMappedPadValue(id, axes.data(), d.axes, buttons.data(), d.buttons, hats.data(), d.hats));
        for (int id : kMappedAxes)
            axes.push_back(mapping->GetMappedPadValue(id, axes.data(), d.axes, buttons.data(), d.buttons, hats.data(), d.hats));
    }
    // The counts now include the mapped tail: with a mapping, 12 raw buttons and 6 axes become 28
    // and 10.
    pad->UpdateCounts(static_cast<int>(buttons.size()), static_cast<int>(axes.size()), d.hats);
    pad->Update(buttons.data(), axes.data(), hats.data());
}

void Rumble(Device& d, const QSGamePad& pad)
{
    d.sentLeft = pad.LeftMotorSpeed();
    d.sentRight = pad.RightMotorSpeed();
    d.sentAt = SDL_GetTicks64();
    // Speeds of 0..1 are scaled to SDL's 0..65535; a speed of 0.5 sends 32767.
    SDL_JoystickRumble(d.joystick, static_cast<Uint16>(d.sentLeft * 65535.0f), static_cast<Uint16>(d.sentRight * 65535.0f),
                       kRumbleMs);
}

void DropDevicesAndPads()
{
    for (Device& d : g_devices) Close(d);
    g_devices.clear();
    // Pads are deleted up to the current count, so callers set a new count only after this.
    for (int i = 0; i < QSGamePad::msGamePadCount; ++i) {
        delete QSGamePad::ms_ppGamePads[i];
        QSGamePad::ms_ppGamePads[i] = nullptr;
    }
}

}  // namespace

bool GamepadStartSdl()
{
    if (g_sdlStarted) return true;
    // Pads keep reading while the window is in the background, as the other input does.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) {
        rel_csol->Output("Unable to start SDL game controllers: %s\n", SDL_GetError());
        return false;
    }
    g_sdlStarted = true;
    return true;
}

std::string GamepadSdlMappingText()
{
    // The header line keeps text non-empty, so text.back() below always has a character to read.
    std::string text = "# Game controller mappings known to SDL\n";
    if (!GamepadStartSdl()) return text;
    const int count = SDL_GameControllerNumMappings();
    for (int i = 0; i < count; ++i) {
        char* line = SDL_GameControllerMappingForIndex(i);
        if (line == nullptr) continue;
        text += line;
        // A comma is added only when SDL's line lacks one, so no empty field comes before the
        // platform field.
        if (text.back() != ',') text += ',';
        text += "platform:linux,\n";
        SDL_free(line);
    }
    return text;
}

void GamepadInitM()
{
    // The result is ignored; if SDL did not start, GamepadUpdateM returns at once and the pads
    // stay disconnected.
    GamepadStartSdl();
    // A second start in one process begins again from no devices.
    DropDevicesAndPads();
    QSGamePad::SetGamePadCount(kStartPads);
    rel_csol->Output("GamepadInitM");
    g_devices.assign(kStartPads, Device{});
    for (int i = 0; i < kStartPads; ++i) {
        QSGamePad::ms_ppGamePads[i] = new QSGamePad(0, 0);
        QSGamePad::ms_ppGamePads[i]->SetConnected(false);
    }
}

void GamepadUpdateM()
{
    if (!g_sdlStarted) return;
    // The device list is read here, not from the event queue, so pads follow arrivals and
    // removals whoever drains that queue.
    SDL_JoystickUpdate();
    // Detached devices are dropped first, which frees their slots for devices that Arrive opens in
    // the same step.
    for (int slot = 0; slot < static_cast<int>(g_devices.size()); ++slot)
        if (g_devices[slot].joystick != nullptr && !SDL_JoystickGetAttached(g_devices[slot].joystick)) Lose(slot);
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) Arrive(i);
    for (int slot = 0; slot < static_cast<int>(g_devices.size()); ++slot) {
        Device& d = g_devices[slot];
        if (d.joystick == nullptr) continue;
        Feed(slot);
        const QSGamePad* pad = QSGamePad::Get(slot);
        // A request is renewed only while a motor is non-zero and the last one was sent more than
        // 30000 ms ago.
        if (pad != nullptr && (d.sentLeft > 0.0f || d.sentRight > 0.0f) && SDL_GetTicks64() - d.sentAt > kRumbleRenewMs)
            Rumble(d, *pad);
    }
}

int TranslateGamepadButtonM(int device, int code)
{
    // Codes below 0x8000 are raw indices and pass straight through.
    if (code < 0x8000) return code;
    const QSGamePad* pad = QSGamePad::Get(device);
    const Device* d = DeviceOf(device);
    const int k = code - kFirstButtonCode;
    if (pad == nullptr || d == nullptr || pad->GetMapping() == nullptr || k < 0 || k >= kMappedButtonCount) return -1;
    // The mapped tail begins after the raw buttons: with 12 raw buttons, code 0x8003 gives k = 2
    // and index 14.
    return d->buttons + k;
}

int TranslateGamepadAxisM(int device, int code)
{
    if (code < 0x8000) return code;
    const QSGamePad* pad = QSGamePad::Get(device);
    const Device* d = DeviceOf(device);
    const int k = code - kFirstAxisCode;
    if (pad == nullptr || d == nullptr || pad->GetMapping() == nullptr || k < 0 || k >= kMappedAxisCount) return -1;
    // With 6 raw axes, code 0x8012 gives k = 1 and index 7, the mapped left Y.
    return d->axes + k;
}

bool GamepadSupportedM()
{
    return true;
}

void GamepadReportFailureM() {}

void GamepadVibrateM(int device)
{
    Device* d = DeviceOf(device);
    const QSGamePad* pad = QSGamePad::Get(device);
    // Sends the pad's current speeds at once, and records them for renewal.
    if (d != nullptr && pad != nullptr) Rumble(*d, *pad);
}

void GamepadQuitM()
{
    DropDevicesAndPads();
    QSGamePad::SetGamePadCount(0);
    rel_csol->Output("GamepadQuitM\n");
    if (g_sdlStarted) SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    // Cleared so that a later GamepadStartSdl starts the subsystems again.
    g_sdlStarted = false;
}
