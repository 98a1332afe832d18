// Gesture events reach the instances: the room and instance services the recognisers ask for,
// and the delivery of each step's queued events.
#pragma once

#include <vector>

struct CGestureEvent;

// Installs the services into the recognisers (g_GestureWorld).
void GestureStage_InstallHooks();
// Delivers each event to the instances under its gesture, then as the global variant to every
// instance that has it, with event_data set to the event's map.
void ProcessGestureEvents(const std::vector<CGestureEvent>& events);
