// Collision helpers that stand apart from a sprite; the sprite's own box, mask and precise tests
// are members of CSprite.
#pragma once

// Whether (px, py) lies in the triangle; the edge from the second to the third corner is outside.
bool Point_In_Triangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
