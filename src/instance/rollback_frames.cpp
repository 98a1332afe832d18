/*
 * Holds the current and confirmed rollback frame numbers and the rollback-multiplayer flag as
 * file-level values behind setters and getters; both frames read -1 until set.
 */
#include "instance/rollback_frames.h"

namespace {
int64_t g_CurrentRollbackFrame = -1;
int64_t g_ConfirmedRollbackFrame = -1;
bool g_InRollbackMultiplayer = false;
}  // namespace

void SetCurrentRollbackFrame(int64_t frame)
{
    g_CurrentRollbackFrame = frame;
}

int64_t GetCurrentRollbackFrame()
{
    return g_CurrentRollbackFrame;
}

void SetConfirmedRollbackFrame(int64_t frame)
{
    g_ConfirmedRollbackFrame = frame;
}

int64_t GetConfirmedRollbackFrame()
{
    return g_ConfirmedRollbackFrame;
}

void SetInRollbackMultiplayer(bool on)
{
    g_InRollbackMultiplayer = on;
}

bool GetInRollbackMultiplayer()
{
    return g_InRollbackMultiplayer;
}
