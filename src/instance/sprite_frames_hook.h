// Sprites whose frames a sequence plays: the sequence sits above instances, so the position of
// an image index comes through a hook installed at start-up.
#pragma once

class CInstance;
class CSprite;

// Wraps *index into the sprite's sprite-frames keys and sets *position to where it shows; false
// when the sprite has no sprite-frames track with a key (nothing changed).
using SpriteFramesPositionHook = bool (*)(const CSprite* sprite, float* index, float* position);
extern SpriteFramesPositionHook g_pfnSpriteFramesPosition;

// CInstance::SetImageIndexExt: the image index, and for a sprite whose frames a sequence plays,
// the sequence position that shows it.
void Instance_SetImageIndexExt(CInstance* inst, float index);
