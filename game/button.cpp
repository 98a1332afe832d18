/*
 * Carries out the shared button events declared in button.h. Step removes the button by mode and
 * by room, and Enter and Leave apply the hover or rest frame, scale and sound taken from one
 * Values. PlaySound is the common sound call that Enter and Leave use. Each event opens a
 * stack-trace frame under the unit's name and sets frame.line before each step.
 */
#include "game/button.h"

#include "game/unit.h"
#include "instance/instance_entry.h"

namespace button {

void Step(const char* name, CInstance* self, CInstance* other, const Values& values)
{
    unit::Frame frame(name, self);
    // Both tests run even when the first already destroyed the button: a second destroy of the
    // same instance does nothing more.
    if (values.mode) {
        frame.line = 1;
        // The step compares the current global mode with the button's mode, so a button made in
        // the wrong mode is gone on its first step.
        if (!(unit::Global(g_VAR_mode) == *values.mode)) VXQSL_instance_destroy(self, other, 0, nullptr);
    }
    if (values.excludedRoom) {
        frame.line = 2;
        if (unit::GetGame(g_VAR_room) == *values.excludedRoom) VXQSL_instance_destroy(self, other, 0, nullptr);
    }
}

void Enter(const char* name, CInstance* self, CInstance* other, const Values& values)
{
    unit::Frame frame(name, self);
    // The hover frame is set before frame.line is first assigned, so a fault here is reported at
    // the frame's starting line.
    if (values.hoverFrame) unit::Set(self, g_VAR_image_index, VXRValue(*values.hoverFrame));
    frame.line = 1;
    unit::Set(self, g_VAR_image_xscale, VXRValue(values.hoverScale));
    frame.line = 2;
    unit::Set(self, g_VAR_image_yscale, VXRValue(values.hoverScale));
    frame.line = 3;
    PlaySound(self, other, values.hoverSound);
}

void Leave(const char* name, CInstance* self, CInstance* other, const Values& values)
{
    unit::Frame frame(name, self);
    if (values.restFrame) unit::Set(self, g_VAR_image_index, VXRValue(*values.restFrame));
    frame.line = 1;
    unit::Set(self, g_VAR_image_xscale, VXRValue(values.restScale));
    frame.line = 2;
    unit::Set(self, g_VAR_image_yscale, VXRValue(values.restScale));
    // Leaving has no sound of its own: it replays hoverSound.
    if (values.soundOnLeave) {
        frame.line = 3;
        PlaySound(self, other, values.hoverSound);
    }
}

void PlaySound(CInstance* self, CInstance* other, int sound)
{
    VXRValue result;
    unit::Call(self, other, result, g_FUNC_audio_play_sound, VXRValue(sound), VXRValue(1), VXRValue(false));
}

}  // namespace button
