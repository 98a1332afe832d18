// The rollback frame counters and flag that the step keeps for the rollback module and the instance
// code that reads them.
#pragma once

#include <cstdint>

void SetCurrentRollbackFrame(int64_t frame);
int64_t GetCurrentRollbackFrame();
void SetConfirmedRollbackFrame(int64_t frame);
int64_t GetConfirmedRollbackFrame();
void SetInRollbackMultiplayer(bool on);
bool GetInRollbackMultiplayer();
