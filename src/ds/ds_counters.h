// Resource counters of the structure pools for the debugger: live structures, the highest live
// handle (-1 when none) and the pool's allocated length. Either output may be null.
#pragma once

int CountDsListEntries(int* maxIndex, int* allocated);
int CountDsMapEntries(int* maxIndex, int* allocated);
int CountDsQueueEntries(int* maxIndex, int* allocated);
int CountDsGridEntries(int* maxIndex, int* allocated);
int CountDsPrioEntries(int* maxIndex, int* allocated);
int CountDsStackEntries(int* maxIndex, int* allocated);
