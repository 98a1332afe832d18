// The game's options, read from the data file; the values here hold until a game is loaded.
#pragma once

// Show script errors in the error window.
extern bool option_displayerrors;
// Every script error ends the game.
extern bool option_aborterrors;
