// The value mutex "MemoryManagerMutex": guards the release of string records and the error display.
#pragma once

class Mutex;
Mutex* RValueMutex();
void LOCK_RVALUE_MUTEX();
void UNLOCK_RVALUE_MUTEX();
