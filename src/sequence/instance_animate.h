// Advancing an instance's image once per step: by its sprite's playback speed, or through the
// sequence its sprite carries.
#pragma once

class CInstance;
class CLayerSpriteElement;
class CSprite;

// Advances the image index (or the sequence position) and raises Animation End on a wrap.
void Instance_Animate(CInstance* inst);
// Moves the instance's sequence head to position; a jump (script set the image) raises no
// message events.
void SetNewSequencePosition(CInstance* inst, float position, bool jumped);
// The sequence position that shows image index imageIndex; the index itself when the sprite
// has no sequence with sprite-frame keyframes.
float ConvertImageIndexToSequencePos(CInstance* inst, float imageIndex);
// Advances a layer sprite element whose sprite plays a sequence: head, wrapping, frame and the
// sprite's message events.
void AnimateSequenceSprite(CLayerSpriteElement* e, CSprite* sprite, double fps);
