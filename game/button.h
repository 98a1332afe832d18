// The behaviour nearly every button of the game shares: a presence check in its step, a hover
// effect on mouse enter and leave. A button unit states only its own values and calls these; its
// left press is its own.
#pragma once

#include <optional>

#include "script/compiled.h"

class CInstance;

namespace button {

struct Values {
    // The global `mode` the button exists in; none: any mode.
    std::optional<int> mode;
    // A room in which it removes itself even in its mode; none: no such room.
    std::optional<int> excludedRoom;
    double hoverScale = 1.1;
    double restScale = 1.0;
    int hoverSound = 2;
    // A frame shown while hovered and at rest (the tabs' highlight); none: the frame stays.
    std::optional<int> hoverFrame;
    std::optional<int> restFrame;
    // The hover sound on leaving as well (the mouth items).
    bool soundOnLeave = false;
};

// The front end's and the room editing's buttons: play mode only, gone in the settings room.
inline constexpr Values kInWorld{1, 14};
// Buttons that never remove themselves.
inline constexpr Values kAlways{};

// Each runs as the unit `name` (its stack-trace frame names it), on self.
// Step: destroys self where the mode is not the button's, and, as a test of its own, in the
// excluded room.
void Step(const char* name, CInstance* self, CInstance* other, const Values& values);
// Mouse enter: the hover frame where there is one, both scales to the hover scale, then the hover
// sound.
void Enter(const char* name, CInstance* self, CInstance* other, const Values& values);
// Mouse leave: the rest frame where there is one, both scales back to the rest scale; the hover
// sound only where the button plays it on leaving.
void Leave(const char* name, CInstance* self, CInstance* other, const Values& values);

// The game's one way to play a sound: priority 1, not looped.
void PlaySound(CInstance* self, CInstance* other, int sound);

}  // namespace button

// The units of a button's common events, from its object's name and its values.
#define VX_BUTTON_STEP(object, values)                                                   \
    void qsl_Object_##object##_Step_0(CInstance* self, CInstance* other)                  \
    {                                                                                     \
        button::Step("qsl_Object_" #object "_Step_0", self, other, values);               \
    }
#define VX_BUTTON_HOVER(object, values)                                                  \
    void qsl_Object_##object##_Mouse_10(CInstance* self, CInstance* other)                \
    {                                                                                     \
        button::Enter("qsl_Object_" #object "_Mouse_10", self, other, values);            \
    }                                                                                     \
    void qsl_Object_##object##_Mouse_11(CInstance* self, CInstance* other)                \
    {                                                                                     \
        button::Leave("qsl_Object_" #object "_Mouse_11", self, other, values);            \
    }
// An event the object has but that does nothing: it only makes self the array owner.
#define VX_NOTHING(object, event)                                                        \
    void qsl_Object_##object##_##event(CInstance* self, CInstance*) { VXC_SetArrayOwner(self); }
