#include "runner/options.h"

bool option_displayerrors = true;
bool option_aborterrors = false;
