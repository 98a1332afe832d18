// Layer animation and the legacy state of a room: the CRoom methods live in room/room.h; this is
// the hook through which sprites that carry a sequence animate on layers.
#pragma once

class CLayerSpriteElement;
class CSprite;

// Advances a sprite element whose sprite plays a sequence (head position, wrapping, image index
// and message events). Installed by the sequence player; without it such elements stand still.
using LayerSequenceSpriteHook = void (*)(CLayerSpriteElement* element, CSprite* sprite, double fps);
extern LayerSequenceSpriteHook g_pfnAnimateSequenceSprite;

// Wraps an image index over the keyframes of a sequence sprite's frames track and gives the
// sequence position it stands for; false (nothing changed) without such a track or keyframes.
// Installed by the sequence side; without it the index is stored as given.
using SequenceSpriteIndexHook = bool (*)(const CSprite* sprite, float* index, float* position);
extern SequenceSpriteIndexHook g_pfnSequenceSpriteIndex;
