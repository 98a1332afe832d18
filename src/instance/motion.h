// The single-precision rules that instance motion, the placement commands, the planners and the
// geometry built-ins share. Angles are degrees, counter-clockwise from the right; y grows down.
#pragma once

// Pi in single precision; radians are degrees x pi / 180, multiplied first.
constexpr float kMotionPi = 3.1415927f;

// v, or the whole number nearest to it (ties to even) when that is less than 0.0001 away, so
// repeated conversions between the two forms of a velocity do not drift.
float Motion_Snap(float v);
// The direction of (dx, dy) in [0, 360]: 0 right, 90 up (negative dy), 270 down; 0 for (0, 0).
float Motion_DirectionOf(float dx, float dy);
