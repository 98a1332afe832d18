// The image index of an instance whose sprite is a skeleton sprite counts the frames of the
// skeleton's current animation, whose length changes with the animation.
#pragma once

class CInstance;

// The image index, first rescaled, together with the skeleton's own frame position, by the
// change of the animation's frame count since the last call, so that the instance keeps its
// relative place in the animation.
float Instance_SkeletonImageIndex(CInstance* inst);
