// The asynchronous stage of the step: finished and progressing requests of the request queue
// become asynchronous events (Other events of subtype 60 and above) with their ds_map as async_load.
#pragma once

// Drains the request queue once: every complete request is delivered and deleted, every request
// still receiving gets a progress event.
void HandleAsyncEvents();
// Delivers one asynchronous event to every instance whose object has it; unlike the other stages
// it is not held back by a pending room change.
void HandleWebEvent(int subtype);
