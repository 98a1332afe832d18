// The audio built-in variable: audio_bus_main, the mixer's main bus.
#pragma once

void InitAudioVariables();
