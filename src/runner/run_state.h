// Run state of the frame loop: what is built of it so far.
#pragma once

// True while the game runs (set by the game start, cleared when the game ends). The object base
// gives no dispose function while it is false.
extern bool Run_Running;
