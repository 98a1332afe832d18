/*
 * Advances an instance's image once per step. A sprite without a sequence grows the index by image
 * speed, scaled by the sprite's playback speed when g_isOstrel is set, and wraps once into the
 * frame count. A sprite with a sequence moves a sequence head instead, and its sprite-frames track
 * picks the image. SetNewSequencePosition is shared by both movers: it wraps the head, sets the
 * image index and raises message events, and ConvertImageIndexToSequencePos maps a script-set
 * index back to a head position. AnimateSequenceSprite does the same head advance for layer sprite
 * elements, with message events but no Animation End.
 */
#include "sequence/instance_animate.h"

#include <algorithm>
#include <cmath>

#include "datafile/header.h"
#include "instance/event.h"
#include "instance/event_dispatch.h"
#include "instance/instance.h"
#include "instance/object.h"
#include "instance/skeleton_image.h"
#include "platform/timing.h"
#include "room/layer.h"
#include "room/room.h"
#include "sequence/seq_player.h"
#include "sequence/sequence.h"
#include "sprite/skeleton/skeleton_instance.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "value/vx_rvalue.h"

namespace {

// Returns the sprite-frames track of the sequence the instance's sprite carries, or null when the
// sprite or its sequence is missing.
CSequenceSpriteFramesTrack* FramesTrack(CInstance* inst)
{
    CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    if (sprite == nullptr || sprite->m_sequence == nullptr) return nullptr;
    return sprite->m_sequence->GetSpriteFramesTrack();
}

// The head moves by direction × image speed × the sequence's playback speed, divided by the game
// FPS when that speed is per second. For example, speed 30 per second at 60 FPS with image speed 1
// moves the head 0.5 per step.
void AnimateSequence(CInstance* inst, CSequence* sequence)
{
    if (CSequenceSpriteFramesTrack* track = sequence->GetSpriteFramesTrack()) {
        const float shown = track->getValue(inst->i_sequencePos);
        // A script set the image since the last step: follow it with the head.
        if (std::fabs(inst->GetImageIndex() - shown) > g_QSLMathEpsilon && track->Keyframes()->getKeyframeCount() > 0)
            SetNewSequencePosition(inst, ConvertImageIndexToSequencePos(inst, inst->GetImageIndex()), true);
    }
    float rate = sequence->m_playbackSpeed;
    if (sequence->m_playbackSpeedType == SEQUENCE_SPEED_PER_SECOND)
        rate /= static_cast<float>(g_GameTimer.GetFPS());
    // The step goes through SetNewSequencePosition with jumped false, so message events between
    // the old and new head fire.
    SetNewSequencePosition(inst, inst->i_sequenceDir * inst->i_imagespeed * rate + inst->i_sequencePos, false);
}

}  // namespace

// Without g_isOstrel, or without a sprite, the index grows by image speed alone. A per-game-frame
// sprite scales image speed by its playback speed, and a per-second sprite by playback speed /
// FPS. For example, speed 15 per second at 30 FPS with image speed 1 takes index 3.9 to 4.4.
void Instance_Animate(CInstance* inst)
{
    CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    // Only a skeleton rescales the index first; the call is spared to the rest.
    float index = inst->m_pSkeletonAnimation != nullptr ? Instance_SkeletonImageIndex(inst) : inst->GetImageIndex();
    if (g_isOstrel && sprite != nullptr) {
        if (sprite->m_sequence != nullptr) {
            AnimateSequence(inst, sprite->m_sequence);
            return;
        }
        if (sprite->m_playbackspeedtype == SPRITE_SPEED_PER_GAME_FRAME) {
            index += inst->i_imagespeed * sprite->m_playbackspeed;
        } else {
            const float gameSpeed = static_cast<float>(g_GameTimer.GetFPS());
            // At zero FPS the index is left unchanged rather than divided by zero.
            if (gameSpeed != 0.0f) index = sprite->m_playbackspeed / gameSpeed * inst->i_imagespeed + index;
        }
    } else {
        index += inst->i_imagespeed;
    }
    // One wrap per step, however far the index went.
    // A skeleton sprite's frames are its animation's.
    const float n = sprite == nullptr                  ? 0.0f
                    : inst->m_pSkeletonAnimation != nullptr && sprite->m_kind == SPRITE_KIND_SKELETON
                        ? inst->m_pSkeletonAnimation->FrameCount(sprite, 0)
                        : static_cast<float>(sprite->m_numb);
    // With 4 frames, 4.3 becomes 0.3 and -0.5 becomes 3.5, while 9 becomes 5 this step.
    bool wrapped = false;
    if (index >= n) {
        index -= n;
        wrapped = true;
    } else if (index < 0.0f) {
        index += n;
        wrapped = true;
    }
    inst->SetImageIndex(index);
    // Every instance without a sprite wraps every step: one whose object has no handler is not
    // dispatched at all, sparing the dispatch's reads of the rest of the instance.
    if (!wrapped) return;
    // Animation End fires only when GetEventRecursive finds a handler for it on the object.
    const CObjectQS* object = Instance_Object(inst);
    if (object != nullptr && object->GetEventRecursive(EVENT_OTHER, EVENT_OTHER_ANIMATION_END) != nullptr)
        Perform_Event(inst, inst, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
}

// The head wraps through HandleSequenceWrapping, which may also change d, the local direction ×
// image speed that is then handed to the message events. Message events need a non-zero playback
// speed, message keyframes, a running room and a layer element found by the instance's id. They
// cover the span from the old head to the new one.
void SetNewSequencePosition(CInstance* inst, float position, bool jumped)
{
    CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    if (sprite == nullptr || sprite->m_sequence == nullptr) return;
    CSequence* sequence = sprite->m_sequence;
    // The old head must be saved before the write below, since message events span the last
    // position to the new one.
    inst->i_lastSequencePos = inst->i_sequencePos;
    inst->i_sequencePos = position;
    float d = inst->i_sequenceDir * inst->i_imagespeed;
    bool finished = false, wrapped = false;
    HandleSequenceWrapping(sequence, &inst->i_sequencePos, &d, &finished, &wrapped);
    if (CSequenceSpriteFramesTrack* track = sequence->GetSpriteFramesTrack())
        inst->SetImageIndex(track->getValue(inst->i_sequencePos));
    if (!jumped && sequence->m_playbackSpeed != 0.0f && sequence->m_pMessageEventKeyframes->getKeyframeCount() > 0 &&
        Run_Room != nullptr) {
        auto* found = Run_Room->m_InstanceElementLookup.Find(inst->i_id);
        if (found != nullptr && found->v != nullptr)
            HandleSpriteMessageEvents(sequence, found->v->m_id, static_cast<float>(g_GameTimer.GetFPS()),
                                      sequence->m_playbackSpeed, d, inst->i_lastSequencePos, inst->i_sequencePos);
    }
    // On this path only the finished flag from the wrapping raises Animation End.
    if (finished) {
        const CObjectQS* object = Instance_Object(inst);
        if (object != nullptr && object->GetEventRecursive(EVENT_OTHER, EVENT_OTHER_ANIMATION_END) != nullptr)
            Perform_Event(inst, inst, EVENT_OTHER, EVENT_OTHER_ANIMATION_END);
    }
}

// rate is 1 for per-game-frame speed and fps otherwise, and a zero rate returns before dividing.
// The head moves by playback speed / rate × direction × image speed, so speed 24 at 60 fps with
// image speed 1 moves it 0.4. The element's own direction is passed to the wrap, so any change the
// wrap makes to it stays on the element.
void AnimateSequenceSprite(CLayerSpriteElement* e, CSprite* sprite, double fps)
{
    CSequence* sequence = sprite->m_sequence;
    const double rate = sprite->m_playbackspeedtype == SPRITE_SPEED_PER_GAME_FRAME ? 1.0 : fps;
    if (rate == 0.0) return;
    const float old = e->m_sequencePos;
    e->m_sequencePos += static_cast<float>(sprite->m_playbackspeed / rate) * e->m_sequenceDir * e->m_imageSpeed;
    bool finished = false, wrapped = false;
    HandleSequenceWrapping(sequence, &e->m_sequencePos, &e->m_sequenceDir, &finished, &wrapped);
    CSequenceBaseTrack* track = sequence->m_pTracksHead;
    // Only a sprite-frames track at the head of the track list sets the frame, and no key under
    // the head gives -1.
    if (track != nullptr && track->m_type == eSTT_SpriteFrames) {
        const IKeyframeStore* store = track->getKeyframeStore();
        const CSpriteFramesTrackKey* key =
            FirstKey<CSpriteFramesTrackKey>(store, FindKeyAt(store, e->m_sequencePos, sequence->m_length));
        e->m_imageIndex = key != nullptr ? static_cast<float>(key->m_imageIndex) : -1.0f;
    }
    // old, the head before this step, and the new head bound the message events raised.
    HandleSpriteMessageEvents(sequence, e->m_id, static_cast<float>(rate), sprite->m_playbackspeed, e->m_sequenceDir,
                              old, e->m_sequencePos);
}

// The index, taken modulo the image count as a fraction of one loop, picks keyframe k and a
// fraction d through it. The result is that keyframe's position plus d of its length. For example,
// with 4 images, 3 keyframes and index 2: f = 0.5 and count × f = 1.5, so k = 1 and d = 0.5,
// giving key 1's position plus half its length.
float ConvertImageIndexToSequencePos(CInstance* inst, float imageIndex)
{
    CSequenceSpriteFramesTrack* track = FramesTrack(inst);
    if (track == nullptr || track->Keyframes()->getKeyframeCount() == 0) return imageIndex;
    const int count = track->Keyframes()->getKeyframeCount();
    const int n = inst->GetImageNumber();
    if (n == 0) return imageIndex;
    const float c = imageIndex / static_cast<float>(n);
    float f = c - std::trunc(c);
    // Negative indices fold into [0, 1): index -1 of 4 gives c = -0.25 and f = 0.75.
    if (f < 0.0f) f += 1.0f;
    float d = static_cast<float>(count) * f;
    int k = static_cast<int>(d);
    d -= static_cast<float>(k);
    // A fraction within epsilon of 1 rounds up to the next keyframe's start, so float error never
    // lands at a keyframe's very end.
    if (d + g_QSLMathEpsilon >= 1.0) {
        ++k;
        d = 0.0f;
    }
    // Rounding up at the last keyframe can give k = count, which the clamp pulls back to count -
    // 1.
    k = std::clamp(k, 0, count - 1);
    const CKeyframeBase* key = track->Keyframes()->KeyframeAt(k);
    return d * key->m_length + key->m_key;
}
