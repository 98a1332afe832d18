// The event stages of a step: which instances receive the input, alarm, step, "other",
// timeline and time-source events, each handed to event dispatch.
#pragma once

void HandleKey(int key);
void HandleKeyPress(int key);
void HandleKeyRelease(int key);
void HandleKeyboard();
void HandleMouseGlobal(int subtype);
// Mouse event to the instances whose shape holds the stage's mouse point.
void HandleButton(int subtype);
// Mouse enter and leave from the change of each instance's over-state.
void HandleEnter();
void HandleMouse();
void HandleJoy(int subtype);
void HandleJoystick();
void HandleAlarm();
// 1 begin step, 0 step, 2 end step.
void HandleStep(int subtype);
// Outside room, intersect boundary, outside view and boundary view.
void HandleOther();
void HandleTimeLine();
void HandleTimeSources();
