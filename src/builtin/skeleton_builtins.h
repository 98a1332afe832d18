/*
 * Declares the skeleton built-ins, all with one shared signature: a result value to fill, the
 * calling instance, a second instance, then the argument count and the argument array. The
 * signature macro is used only for these declarations and is undefined at the end of the header,
 * so no file that includes it sees the macro.
 */
#pragma once
// Script functions of skeleton sprites and of the calling instance's skeleton.

#include "value/rvalue.h"

// Instances appear in the signatures only as pointers, so a forward declaration is enough here.
class CInstance;

// Parameter names in a declaration do not bind a definition, so the names here fix only the order:
// result, self, other, argc, args.
#define VX_SKELETON_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
VX_SKELETON_BUILTIN(F_SkeletonAnimationSet);
VX_SKELETON_BUILTIN(F_SkeletonAnimationSetExt);
VX_SKELETON_BUILTIN(F_SkeletonAnimationGet);
VX_SKELETON_BUILTIN(F_SkeletonAnimationMix);
VX_SKELETON_BUILTIN(F_SkeletonAnimationClear);
VX_SKELETON_BUILTIN(F_SkeletonAnimationGetDuration);
VX_SKELETON_BUILTIN(F_SkeletonAnimationGetFrames);
VX_SKELETON_BUILTIN(F_SkeletonAnimationGetFrame);
VX_SKELETON_BUILTIN(F_SkeletonAnimationSetFrame);
VX_SKELETON_BUILTIN(F_SkeletonAnimationGetPosition);
VX_SKELETON_BUILTIN(F_SkeletonAnimationSetPosition);
VX_SKELETON_BUILTIN(F_SkeletonAnimationIsLooping);
VX_SKELETON_BUILTIN(F_SkeletonAnimationIsFinished);
VX_SKELETON_BUILTIN(F_SkeletonSkinGet);
VX_SKELETON_BUILTIN(F_SkeletonSlotColourSet);
VX_SKELETON_BUILTIN(F_SkeletonSlotColourGet);
VX_SKELETON_BUILTIN(F_SkeletonSlotAlphaGet);
VX_SKELETON_BUILTIN(F_SkeletonCollisionDrawSet);
VX_SKELETON_BUILTIN(F_SkeletonGetNumBounds);
VX_SKELETON_BUILTIN(F_SkeletonAnimationList);
VX_SKELETON_BUILTIN(F_SkeletonSkinList);
VX_SKELETON_BUILTIN(F_SkeletonBoneList);
VX_SKELETON_BUILTIN(F_SkeletonSlotList);
VX_SKELETON_BUILTIN(F_SkeletonSlotData);
VX_SKELETON_BUILTIN(F_SkeletonAttachmentGet);
VX_SKELETON_BUILTIN(F_SkeletonGetMinmax);
VX_SKELETON_BUILTIN(F_SkeletonGetBounds);
VX_SKELETON_BUILTIN(F_SkeletonAnimationGetEventFrames);
VX_SKELETON_BUILTIN(F_SkeletonSlotDataInstance);
VX_SKELETON_BUILTIN(F_SkeletonFindSlot);
// The draw entries share the same signature as the query and edit functions above them.
VX_SKELETON_BUILTIN(F_DrawSkeleton);
VX_SKELETON_BUILTIN(F_DrawSkeletonTime);
VX_SKELETON_BUILTIN(F_DrawSkeletonCollision);
VX_SKELETON_BUILTIN(F_SkeletonSkinSet);
VX_SKELETON_BUILTIN(F_SkeletonSkinCreate);
VX_SKELETON_BUILTIN(F_SkeletonAttachmentSet);
VX_SKELETON_BUILTIN(F_SkeletonAttachmentCreate);
VX_SKELETON_BUILTIN(F_SkeletonAttachmentCreateColour);
VX_SKELETON_BUILTIN(F_SkeletonAttachmentReplace);
VX_SKELETON_BUILTIN(F_SkeletonAttachmentReplaceColour);
VX_SKELETON_BUILTIN(F_SkeletonAttachmentDestroy);
VX_SKELETON_BUILTIN(F_SkeletonAttachmentExists);
VX_SKELETON_BUILTIN(F_SkeletonBoneDataGet);
VX_SKELETON_BUILTIN(F_SkeletonBoneDataSet);
VX_SKELETON_BUILTIN(F_SkeletonBoneStateGet);
VX_SKELETON_BUILTIN(F_SkeletonBoneStateSet);
VX_SKELETON_BUILTIN(F_DrawSkeletonInstance);
#undef VX_SKELETON_BUILTIN
