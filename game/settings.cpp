// The settings room's controls and the music button: the music's volume in steps of 0.1, full
// screen on and off, and the one piece of music started, paused and resumed.
#include "game/button.h"
#include "game/unit.h"
#include "instance/instance_entry.h"

namespace {

constexpr int kClick = 0;
constexpr int kMusic = 1;
constexpr int kSettingsRoom = 14;

// A new volume button takes the music's gain as the volume. Without audio the built-in gives no
// number, and the volume stays what it was.
void ReadVolume(const char* unit, CInstance* self, CInstance* other)
{
    unit::Frame frame(unit, self);
    VXRValue& vol = unit::Global(g_VAR_vol);
    frame.line = 1;
    VXRValue gain;
    unit::Call(self, other, gain, g_FUNC_audio_sound_get_gain, VXRValue(kMusic));
    if (KIND_RValue(&gain) == VALUE_REAL) unit::AssignGlobal(vol, gain);
}

void SetMusicGain(CInstance* self, CInstance* other, const VXRValue& gain)
{
    VXRValue result;
    unit::Call(self, other, result, g_FUNC_audio_sound_gain, VXRValue(kMusic), gain, VXRValue(0));
}

// A press moves the volume and sets the music's gain from it at once, before any clamp.
void StepVolume(const char* unit, CInstance* self, CInstance* other, double by)
{
    unit::Frame frame(unit, self);
    VXRValue& vol = unit::Global(g_VAR_vol);
    frame.line = 1;
    unit::AssignGlobal(vol, vol + VXRValue(by));
    frame.line = 2;
    SetMusicGain(self, other, vol);
    frame.line = 3;
    button::PlaySound(self, other, kClick);
}

void SetImage(CInstance* self, int image)
{
    unit::Set(self, g_VAR_image_index, VXRValue(image));
}

}  // namespace

// ---- Volume ----

void qsl_Object_oButton_volumeUp_Create_0(CInstance* self, CInstance* other)
{
    ReadVolume("qsl_Object_oButton_volumeUp_Create_0", self, other);
}

void qsl_Object_oButton_volumeUp_Mouse_4(CInstance* self, CInstance* other)
{
    StepVolume("qsl_Object_oButton_volumeUp_Mouse_4", self, other, 0.1);
}

VX_BUTTON_HOVER(oButton_volumeUp, button::kAlways)
VX_NOTHING(oButton_volumeUp, Draw_64)

void qsl_Object_oButton_volumeDown_Create_0(CInstance* self, CInstance* other)
{
    ReadVolume("qsl_Object_oButton_volumeDown_Create_0", self, other);
}

// The clamp runs after the frame's mouse events, so a press past a limit has already set the gain.
void qsl_Object_oButton_volumeDown_Step_0(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oButton_volumeDown_Step_0", self);
    VXRValue& vol = unit::Global(g_VAR_vol);
    frame.line = 1;
    if (vol >= 1) vol = 1;
    frame.line = 2;
    if (vol <= 0) vol = 0;
}

void qsl_Object_oButton_volumeDown_Mouse_4(CInstance* self, CInstance* other)
{
    StepVolume("qsl_Object_oButton_volumeDown_Mouse_4", self, other, -0.1);
}

VX_BUTTON_HOVER(oButton_volumeDown, button::kAlways)

// ---- Full screen ----

void qsl_Object_oButton_fullscreen_Create_0(CInstance* self, CInstance*)
{
    unit::Frame frame("qsl_Object_oButton_fullscreen_Create_0", self);
    VXRValue& full = unit::Self(self, g_VAR_full);
    frame.line = 1;
    full = VXRValue(false);
}

// The button remembers what it last asked for, not the window's state.
void qsl_Object_oButton_fullscreen_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oButton_fullscreen_Mouse_4", self);
    VXRValue& full = unit::Self(self, g_VAR_full);
    frame.line = 1;
    full = VXRValue(!unit::Truth(full));
    frame.line = 2;
    VXRValue result;
    unit::Call(self, other, result, g_FUNC_window_set_fullscreen, full);
}

VX_BUTTON_HOVER(oButton_fullscreen, button::kAlways)
VX_NOTHING(oButton_fullscreen, Draw_64)

// ---- Music ----

void qsl_Object_oMusic_Create_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oMusic_Create_0", self);
    VXRValue& play = unit::Self(self, g_VAR_play);
    VXRValue& started = unit::Self(self, g_VAR_started);
    VXRValue& vol = unit::Global(g_VAR_vol);
    frame.line = 1;
    SetImage(self, 1);
    frame.line = 2;
    play = VXRValue(false);
    frame.line = 3;
    started = VXRValue(false);
    frame.line = 4;
    vol = 0.2;
    frame.line = 5;
    SetMusicGain(self, other, vol);
}

void qsl_Object_oMusic_Step_0(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oMusic_Step_0", self);
    frame.line = 1;
    if (unit::GetGame(g_VAR_room) == kSettingsRoom) VXQSL_instance_destroy(self, other, 0, nullptr);
}

// The first press starts the music and, in the same event, resumes what is already playing;
// later presses pause and resume it.
void qsl_Object_oMusic_Mouse_4(CInstance* self, CInstance* other)
{
    unit::Frame frame("qsl_Object_oMusic_Mouse_4", self);
    VXRValue& play = unit::Self(self, g_VAR_play);
    VXRValue& started = unit::Self(self, g_VAR_started);
    VXRValue result;
    frame.line = 1;
    if (unit::Equal(play, VXRValue(true))) {
        frame.line = 2;
        play = VXRValue(false);
        unit::Call(self, other, result, g_FUNC_audio_pause_sound, VXRValue(kMusic));
        SetImage(self, 1);
        return;
    }
    frame.line = 3;
    if (!unit::Equal(play, VXRValue(false))) return;
    frame.line = 4;
    if (unit::Equal(started, VXRValue(false))) {
        frame.line = 5;
        unit::Call(self, other, result, g_FUNC_audio_play_sound, VXRValue(kMusic), VXRValue(1), VXRValue(false),
                   VXRValue(0.2));
        started = VXRValue(true);
        play = VXRValue(true);
        SetImage(self, 0);
    }
    frame.line = 6;
    if (unit::Equal(started, VXRValue(true))) {
        frame.line = 7;
        play = VXRValue(true);
        unit::Call(self, other, result, g_FUNC_audio_resume_sound, VXRValue(kMusic));
        SetImage(self, 0);
    }
}
