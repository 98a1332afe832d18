// Layer animation and the legacy state of a room: the CRoom methods live in room/room.h; this is
// the hook through which sprites that carry a sequence animate on layers.
#pragma once

class CLayerSpriteElement;
class CSprite;

// Advances a sprite element whose sprite plays a sequence (head position, wrapping, image index
// and message events). Installed by the sequence player; without it such elements stand still.
using LayerSequenceSpriteHook = void (*)(CLayerSpriteElement* element, CSprite* sprite, double fps);
extern LayerSequenceSpriteHook g_pfnAnimateSequenceSprite;
