// Sequence playback: running instances of sequences on layer elements, their per-frame
// evaluation into a tree of evaluation nodes, the events their heads pass, and their drawing.
#pragma once

#include <cstdint>
#include <vector>
#include "gfx/matrix.h"
#include "platform/hash_map.h"
#include "room/layer_draw.h"
#include "sequence/seq_stack_snapshot.h"
#include "sequence/sequence.h"
#include "value/rvalue.h"

class CInstance;
class CLayer;
class CLayerSequenceElement;
class CRoom;
class CSprite;

// What one evaluation of a track's parameter sub-tracks produced.
struct TrackEval {
    vxMatrix matrix{};
    float lastHead = -1.0f;
    uint8_t overrides = 0;  // 1 x origin, 2 y origin by script; 4 image speed, 8 image index present
    uint32_t onceMask = 0;
    uint32_t presentMask = 0;
    float x = 0.0f, y = 0.0f;
    float rotation = 0.0f;
    float scalex = 1.0f, scaley = 1.0f;
    float colourMultiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // red, green, blue, alpha
    float colourAdd[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float xorigin = 0.0f, yorigin = 0.0f;
    float gain = 1.0f, pitch = 1.0f, falloff = 0.0f;
    float imageIndex = 0.0f, imageSpeed = 1.0f;
    float animDistance = 0.0f;  // -1 when not available
    float frameWidth = 0.0f, frameHeight = 0.0f;
    float characterSpacing = 0.0f, lineSpacing = 0.0f, paragraphSpacing = 0.0f;
    // The rotation the matrix was last built with, and its cosine and sine.
    float builtAngle = 0.0f, builtCos = 1.0f, builtSin = 0.0f;
};

constexpr uint8_t kEvalOverrideImageSpeed = 4;
constexpr uint8_t kEvalOverrideImageIndex = 8;
constexpr uint32_t Bit(int32_t builtin)
{
    return 1u << static_cast<uint32_t>(builtin);
}

// The evaluation state of one track of one sequence instance; nodes mirror the tracks by list
// position and are kept for the instance's life.
class TrackEvalNode : public CSequenceBaseClass {
public:
    explicit TrackEvalNode(TrackEvalNode* parent);
    // With collection off the node's children and later siblings go with it.
    ~TrackEvalNode() override;
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;

    CSequenceBaseTrack* m_pTrack = nullptr;
    TrackEvalNode* m_pNext = nullptr;
    TrackEvalNode* m_pParent = nullptr;
    TrackEvalNode* m_pFirstChild = nullptr;
    TrackEval m_eval;
    int32_t m_spriteIndex = -1;
    int32_t m_emitterIndex = -1;
    int32_t m_soundIndex = -1;
    int32_t m_instanceID = -4;
    CSequence* m_pSequence = nullptr;
    int32_t m_sequenceID = -1;
};

struct CSeqTrackAudioInfo {
    int32_t voice = -1;
    int32_t startDirection = 1;
    int32_t emitter = -1;
};

struct CSeqTrackInstanceInfo {
    CInstanceTrackKey* key = nullptr;
    int32_t overrideObject = -1;
    int32_t instanceID = -1;
    bool created = false;
};

class CSequenceInstance : public CSequenceBaseClass {
public:
    CSequenceInstance();
    ~CSequenceInstance() override;
    bool Mark4GC(uint32_t* bitmap, int bitCount) override;

    void Play();
    void Pause();
    void SetInstanceInSequenceStatus(bool status);
    // Walks the tracks with the sequence on the track-path stack, spawning or overriding the
    // instances of instance keys; filterObject -3 overrides every object's keys.
    void SetupInstances(CSequenceBaseTrack* tracks, int filterObject, int replacement, int layerId);
    void SetupAudioEmitters(CSequenceBaseTrack* tracks);
    void CleanUpInstances();
    void CleanupAudioEmitters();
    void CleanUpParticles();
    void StopAllSoundsAndKeepEmitters();

    int32_t m_id = -1;
    int32_t m_sequenceIndex = -1;
    float m_headPosition = 0.0f;
    float m_lastHeadPosition = 0.0f;
    float m_headDirection = 1.0f;
    float m_speedScale = 1.0f;
    float m_volume = 1.0f;
    bool m_paused = false;
    bool m_finished = false;
    bool m_setUp = false;
    bool m_wrappedThisFrame = false;
    int32_t m_elementID = -1;
    TrackEvalNode* m_pActiveTracks = nullptr;
    // The head of the last pass over the tracks, and whether that pass met only tracks whose
    // update depends on nothing but the head (no sounds, instances, nested sequences, particles):
    // a still head then needs no pass at all.
    float m_passHead = -1.0f;
    uint32_t m_passStamp = 0;
    bool m_passIsPassive = false;
    bool m_passMetActiveKind = false;
    CHashMap<CSeqStackSnapshot, CSeqTrackAudioInfo, 3> m_audio;
    CHashMap<CSeqStackSnapshot, CSeqTrackInstanceInfo, 3> m_instances;
    CHashMap<int, int, 7> m_particles;
    CHashMap<int, CParticleTrackKey*, 7> m_particleKeys;

private:
    template <typename Act> void WalkKeys(CSequenceBaseTrack* tracks, int kind, int depth, Act&& act);
};

// The sequence stack as a snapshot for a map lookup; valid until the stack changes.
CSeqStackSnapshot CurrentSnapshot();

// Applies the sequence's playback mode to head and direction.
void HandleSequenceWrapping(const CSequence* sequence, float* head, float* direction, bool* finished, bool* wrapped);
// Loop and ping-pong of a nested or sprite position within a sequence of length `length`.
float WrapNestedPosition(int loopmode, float length, float position, float* direction);

// The index of the keyframe whose span holds t; -1 for none.
int FindKeyAt(const IKeyframeStore* store, float t, float length);
// The store at the end of a track's link chain; null when that track has none.
IKeyframeStore* TrackStore(CSequenceBaseTrack* track);
// The key data of a keyframe: its first occupied channel entry.
template <typename K> K* FirstKey(const IKeyframeStore* store, int index)
{
    if (index < 0) return nullptr;
    return static_cast<Keyframe<K*>*>(store->KeyframeAt(index))->m_pChannels->First();
}

// Evaluates the parameter sub-tracks of track into eval (allowed: the once-only bits the parent
// lets it keep).
void EvaluateTrack(CSequenceBaseTrack* track, float head, float length, TrackEval* eval, uint32_t allowed);
// The interpolated frame of a sprite-frames track at position; -1 for none.
float SpriteFramesValue(CSequenceSpriteFramesTrack* track, float position);

// ---- The per-frame update ----

void UpdateInstancesForRoom(CRoom* room);
// The element's place, scale and turn (with its layer's offset and the sequence's origin).
void ElementRootMatrix(const CLayerSequenceElement* element, const CSequence* sequence, vxMatrix* root);
// Calls a method value with the sequence instance as self, its bound self cleared; anything but
// a method is skipped.
void CallSequenceMethod(CSequenceInstance* instance, RValue* value);
void EvaluateLayerSequenceElement(CLayerSequenceElement* element, bool drawOnly);
void HandleUpdateTracks(CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                        TrackEvalNode** nodeList, CSequenceBaseClass* owner, vxMatrix* matrix,
                        CSequenceBaseTrack* parentTrack, CSequenceBaseTrack* firstTrack, float head, float lastHead,
                        float direction, bool forced, int depth);
void HandleInstanceEvent(CSequenceInstance* instance, int type, int subtype);
void PerformInstanceEvents(CRoom* room, int type, int subtype);
void BuildRoomSequences(CRoom* room, const int32_t* indices, int count);

// ---- Events the heads pass ----

void ResetMessageEvents();
void ResetMomentEvents();
void ResetSpriteMessageEvents();
void HandleMessageEvents(CSequenceInstance* instance, CSequence* sequence, int elementId, float frameRate);
void HandleMomentEvents(CSequenceInstance* instance, CSequence* sequence, float frameRate);
void HandleSpriteMessageEvents(CSequence* sequence, int id, float frameRate, float speedScale, float direction,
                               float lastHead, float head);
// The graphic-track form: the sprite messages of the sprite sequence that the key at head shows.
void HandleSpriteSequenceMessageEvents(const TrackEvalNode* node, CSequenceInstance* instance, float frameRate,
                                       float head, float lastHead, float direction, CSequence* spriteSequence,
                                       const CSprite* sprite, IKeyframeStore* store);
void ProcessMessageEvents();
void ProcessSpriteMessageEvents();
void ProcessMomentEvents();
int NumMessageEvents();
int NumMomentEvents();
int NumSpriteMessageEvents();

// ---- Drawing ----

void DrawSequence(const tagVXRECT* rect, CLayer* layer, CLayerSequenceElement* element);

// ---- Particle systems of particle tracks ----

// Particles stand on the player's floor, so it reaches them through hooks installed from above;
// without them a particle key makes no system.
struct SequenceParticleHooks {
    // A live system of particle-system asset `index`, updated and drawn only by its sequence; -1 for none.
    int (*make)(int index) = nullptr;
    void (*destroy)(int system) = nullptr;
    // Bursts every created, enabled burst emitter that has a number of particles.
    void (*burst)(int system) = nullptr;
    void (*update)(int system) = nullptr;
    void (*draw)(int system, uint32_t colour, float alpha) = nullptr;
};
extern SequenceParticleHooks g_SequenceParticleHooks;
// Frames counted in the last whole second (graphic tracks advance their sprites' sequences at
// it); installed from above, 0 until then.
extern int (*g_pfnSequenceMeasuredFps)();

// Installs the room's hooks into the player (element run-time data, drawing, the room's
// sequence block).
void SequencePlayer_Init();

// Nested sequences deeper than this are not followed: a sequence that contains itself stops here.
constexpr int kMaxSequenceNesting = 32;
