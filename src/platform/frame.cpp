/*
 * Defines the count of completed frames, which starts at zero.
 */
#include "platform/frame.h"

int64_t g_GlobalGameFrame = 0;
