// One step of the game: the fixed sequence of stages the frame loop runs once per frame, split
// into members so that a rollback session can install a step function that calls them itself
// (for example to simulate frames again).
#pragma once

#include <cstdint>

class DefaultSteps {
public:
    void Begin();
    void CheckLoadGame();
    void HandleIO();
    void Update();
    void Draw();
    void End();
    // The frame loop calls this after presenting; DoAStep does not.
    void CheckRoomChange();
};

using StepFunction = void (*)(DefaultSteps&);

extern DefaultSteps defaultSteps;
extern StepFunction stepFunctionPtr;

// Microseconds between the starts of the last two steps, and the start of the last step.
extern int64_t g_QSL_DeltaTime;
extern int64_t g_QSL_LastTime;

// The installed step function with defaultSteps, else Begin to End in order.
void DoAStep();
DefaultSteps* GetDefaultSteps();
// Null restores the default sequence; takes effect at the next step.
void SetStepFunction(StepFunction function);

// The next step raises the window-resize event (the size is not kept).
void Run_ResizeEvent(int width, int height);
// The movement stage; true when the room has a physics world (which moves the instances then).
bool HandleInstanceMovement(bool anyOnPath);

void DoAStep_Begin();
void DoAStep_IO();
void DoAStep_Update();
void DoAStep_Draw();
void DoAstep_End();
