/*
 * Implements the context, listener, source and buffer entry points declared in al.h on top of one
 * process-wide current context. Each entry point that builds a ContextScope holds that context's
 * lock for its whole call. With no current context it does nothing, or answers false. Errors go
 * through alSetError. Sources and buffers sit in doubly linked lists on the context and are found
 * by a linear scan of ids. Deleted sources move to a free list and come back with their old ids,
 * while deleted buffers are freed at once. A buffer points at the caller's sample memory and frees
 * it only when marked.
 */
#include "audio/al.h"

#include <cmath>
#include <cstring>
#include "audio/alu.h"
#include "platform/memory_manager.h"
#include "value/ref_string.h"

// Last error for the whole process, set by every alSetError and cleared to 0 by alGetError.
std::atomic<uint32_t> g_ALError{0};
// Set by alcMakeContextCurrent and cleared by alcDestroyContext; each ContextScope takes one
// snapshot of it.
std::atomic<ALCcontext_struct*> g_pCurrentContext{nullptr};

uint32_t channelsFromFormat(uint32_t format)
{
    switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_MONO16: case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_MONO_DOUBLE: return 1;
    case AL_FORMAT_STEREO8: case AL_FORMAT_STEREO16: case AL_FORMAT_STEREO_FLOAT32: case AL_FORMAT_STEREO_DOUBLE: return 2;
    case AL_FORMAT_QUAD8: case AL_FORMAT_QUAD16: case AL_FORMAT_QUAD32: return 4;
    case AL_FORMAT_51CHN8: case AL_FORMAT_51CHN16: case AL_FORMAT_51CHN32: return 6;
    case AL_FORMAT_61CHN8: case AL_FORMAT_61CHN16: case AL_FORMAT_61CHN32: return 7;
    case AL_FORMAT_71CHN8: case AL_FORMAT_71CHN16: case AL_FORMAT_71CHN32: return 8;
    default: return 0;
    }
}

// Bytes in one channel's sample; a frame is channels times this, e.g. AL_FORMAT_STEREO16 gives 2 ×
// 2 = 4 bytes per frame, and AL_BITS reports it times 8.
uint32_t bytesFromFormat(uint32_t format)
{
    switch (format) {
    case AL_FORMAT_MONO8: case AL_FORMAT_STEREO8: case AL_FORMAT_QUAD8: case AL_FORMAT_51CHN8:
    case AL_FORMAT_61CHN8: case AL_FORMAT_71CHN8: return 1;
    case AL_FORMAT_MONO16: case AL_FORMAT_STEREO16: case AL_FORMAT_QUAD16: case AL_FORMAT_51CHN16:
    case AL_FORMAT_61CHN16: case AL_FORMAT_71CHN16: return 2;
    case AL_FORMAT_MONO_FLOAT32: case AL_FORMAT_STEREO_FLOAT32: case AL_FORMAT_QUAD32: case AL_FORMAT_51CHN32:
    case AL_FORMAT_61CHN32: case AL_FORMAT_71CHN32: return 4;
    case AL_FORMAT_MONO_DOUBLE: case AL_FORMAT_STEREO_DOUBLE: return 8;
    default: return 0;
    }
}

namespace {

// The current context held for one entry point's whole call.
class ContextScope {
public:
    // The pointer is read once, so the destructor unlocks the same context it locked even if
    // another context is made current during the call.
    ContextScope() : m_context(g_pCurrentContext)
    {
        if (m_context != nullptr) m_context->lock.Lock();
    }
    ~ContextScope()
    {
        if (m_context != nullptr) m_context->lock.Unlock();
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
    ALCcontext_struct* operator->() const { return m_context; }
    explicit operator bool() const { return m_context != nullptr; }
    ALCcontext_struct* get() const { return m_context; }

private:
    ALCcontext_struct* m_context;
};

// NaN fails every range test, as it should.
bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }
// Used for lower-bound-only properties such as gain and distances; a NaN value is rejected like a
// negative one.
bool AtLeast(float v, float lo) { return v >= lo; }

// Does not unlink the buffer: alDeleteBuffers unlinks it first and the context destructor is
// already walking the list. The sample data is freed only when bit 0 was set by
// alBufferMarkNeedsFreed.
void FreeBuffer(ALbuffer* b)
{
    if ((b->flags & 1) != 0) MemoryManager::Free(const_cast<uint8_t*>(b->data));
    MemoryManager::Free(b->debugName);
    delete b;
}

// Offset getters report 0 for a source that is initial or stopped, whatever sampleOffset holds.
bool HasOffsetState(const ALsource* s) { return s->state == AL_PLAYING || s->state == AL_PAUSED; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Error state

uint32_t alGetError()
{
    // The exchange reads and clears in one atomic step, so each error code reaches one caller
    // only.
    return g_ALError.exchange(0);
}

uint32_t alSetError(ALCcontext_struct* context, uint32_t code)
{
    // The process-wide code is written even with no context, in which case 0 is returned as the
    // previous code.
    g_ALError = code;
    if (context == nullptr) return 0;
    const uint32_t previous = context->lastError;
    context->lastError = code;
    return previous;
}

// ---------------------------------------------------------------------------------------------
// Contexts

ALCcontext_struct::ALCcontext_struct(ALCdevice_struct* dev) : device(dev) {}

ALCcontext_struct::~ALCcontext_struct()
{
    // Records left by a caller that did not delete them go with the context.
    while (ALsource* s = firstSource) {
        firstSource = s->next;
        delete s;
    }
    while (ALsource* s = freeSources) {
        freeSources = s->next;
        delete s;
    }
    // Buffers go after both source lists, and no source record is read once its loop above has
    // deleted it.
    while (ALbuffer* b = firstBuffer) {
        firstBuffer = b->next;
        FreeBuffer(b);
    }
}

// Only live sources are searched, so an id sitting on the free list answers null until
// alGenSources hands it out again.
ALsource* ALCcontext_struct::FindSource(uint32_t id) const
{
    for (ALsource* s = firstSource; s != nullptr; s = s->next)
        if (s->id == id) return s;
    return nullptr;
}

ALbuffer* ALCcontext_struct::FindBuffer(uint32_t id) const
{
    // Id 0 means no buffer (ids start at 1), so alSourcei(AL_BUFFER, 0) clears the current buffer
    // through this null.
    if (id == 0) return nullptr;
    for (ALbuffer* b = firstBuffer; b != nullptr; b = b->next)
        if (b->id == id) return b;
    return nullptr;
}

// The attribute list is ignored, and the new context is not made current; callers still need
// alcMakeContextCurrent.
ALCcontext_struct* alcCreateContext(ALCdevice_struct* device, const int*)
{
    return new ALCcontext_struct(device);
}

bool alcMakeContextCurrent(ALCcontext_struct* context)
{
    // Always succeeds; the previous context is neither destroyed nor unlocked.
    g_pCurrentContext = context;
    return true;
}

ALCcontext_struct* alcGetCurrentContext() { return g_pCurrentContext; }

ALCdevice_struct* alcGetContextsDevice(ALCcontext_struct* context)
{
    return context != nullptr ? context->device : nullptr;
}

void alcSuspendContext(ALCcontext_struct* context)
{
    // Takes the lock every entry point takes, so other threads' calls block until
    // alcProcessContext releases it; the two calls must pair.
    if (context != nullptr) context->lock.Lock();
}

void alcProcessContext(ALCcontext_struct* context)
{
    if (context != nullptr) context->lock.Unlock();
}

void alcDestroyContext(ALCcontext_struct* context)
{
    if (context == nullptr) return;
    // Cleared before deletion so later scopes see no context instead of a freed one.
    if (g_pCurrentContext == context) g_pCurrentContext = nullptr;
    delete context;
}

void alcSetListenerMask(uint32_t mask)
{
    ContextScope ctx;
    // Copied into a source only when it is played (PlayLocked), so sources already playing keep
    // their old mask.
    if (ctx) ctx->listenerMask = mask;
}

// ---------------------------------------------------------------------------------------------
// Listener

void alListenerf(uint32_t code, float value)
{
    ContextScope ctx;
    if (!ctx) return;
    // Gain is the only single-float listener property; any other code is an invalid enum and
    // nothing changes.
    if (code != AL_GAIN) {
        alSetError(ctx.get(), AL_INVALID_ENUM);
        return;
    }
    // Negative or NaN gain is rejected as an invalid value; zero is allowed.
    if (!AtLeast(value, 0.0f)) {
        alSetError(ctx.get(), AL_INVALID_VALUE);
        return;
    }
    ctx->listenerGain = value;
}

void alListener3f(uint32_t code, float x, float y, float z)
{
    ContextScope ctx;
    if (!ctx) return;
    float* target = code == AL_POSITION ? ctx->listenerPosition : code == AL_VELOCITY ? ctx->listenerVelocity : nullptr;
    if (target == nullptr) {
        alSetError(ctx.get(), AL_INVALID_ENUM);
        return;
    }
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alListenerfv(uint32_t code, const float* values)
{
    ContextScope ctx;
    // A null values pointer is ignored without setting an error.
    if (!ctx || values == nullptr) return;
    switch (code) {
    case AL_POSITION:
    // Hands position, velocity and gain on to the single-value setters so the same checks and
    // errors apply.
    case AL_VELOCITY: alListener3f(code, values[0], values[1], values[2]); break;
    case AL_GAIN: alListenerf(code, values[0]); break;
    case AL_ORIENTATION:
        // Orientation is six floats, the at vector then the up vector, stored without normalising
        // or checking them.
        std::memcpy(ctx->listenerAt, values, 3 * sizeof(float));
        std::memcpy(ctx->listenerUp, values + 3, 3 * sizeof(float));
        break;
    default: alSetError(ctx.get(), AL_INVALID_ENUM); break;
    }
}

void alDistanceModel(uint32_t model)
{
    ContextScope ctx;
    // Any value is stored unchecked, including codes outside the distance-model enum.
    if (ctx) ctx->distanceModel = model;
}

// ---------------------------------------------------------------------------------------------
// Sources

void ALsource::ResetProperties()
{
    ALsource* keepNext = next;
    ALsource* keepPrev = prev;
    const uint32_t keepId = id;
    *this = ALsource();
    next = keepNext;
    prev = keepPrev;
    id = keepId;
}

void alGenSources(int count, uint32_t* ids)
{
    ContextScope ctx;
    if (!ctx || ids == nullptr) return;
    for (int i = 0; i < count; ++i) {
        ALsource* s = ctx->freeSources;
        if (s != nullptr) {
            ctx->freeSources = s->next;
        } else {
            s = new ALsource();
            // New sources number upward from 1, and reused ones keep their id; e.g. generate 3
            // (ids 1, 2, 3), delete 2, generate 1 again, and id 2 comes back.
            s->id = ctx->nextSourceId++;
        }
        // A reused source may have been deleted while playing; the reset returns it as AL_INITIAL
        // with no buffer or queue.
        s->ResetProperties();
        s->next = nullptr;
        s->prev = ctx->lastSource;
        if (ctx->lastSource != nullptr)
            ctx->lastSource->next = s;
        else
            ctx->firstSource = s;
        ctx->lastSource = s;
        ids[i] = s->id;
    }
}

void alDeleteSources(int count, const uint32_t* ids)
{
    ContextScope ctx;
    if (!ctx || ids == nullptr) return;
    for (int i = 0; i < count; ++i) {
        ALsource* s = ctx->FindSource(ids[i]);
        // Unknown or already deleted ids are skipped without an error.
        if (s == nullptr) continue;
        if (s->prev != nullptr) s->prev->next = s->next; else ctx->firstSource = s->next;
        if (s->next != nullptr) s->next->prev = s->prev; else ctx->lastSource = s->prev;
        // The free list is taken last-deleted first.
        s->prev = nullptr;
        s->next = ctx->freeSources;
        ctx->freeSources = s;
    }
}

namespace {

void PlayLocked(ALCcontext_struct* ctx, ALsource* s)
{
    // Playing changes neither the buffer nor the queue. It only resets the state, mask, start time
    // and per-mix counters that the mixer reads.
    s->state = AL_PLAYING;
    s->listenerMask = ctx->listenerMask;
    s->playTime = g_audioTimestamp;
    s->firstMix = true;
    s->framesToAdvance = 0;
}

}  // namespace

void alSourcePlay(uint32_t id)
{
    ContextScope ctx;
    if (!ctx) return;
    // The sample offset is left as it stands here; only alSourcePlayv rewinds it.
    if (ALsource* s = ctx->FindSource(id)) PlayLocked(ctx.get(), s);
}

void alSourcePlayv(int count, const uint32_t* ids)
{
    ContextScope ctx;
    if (!ctx || ids == nullptr) return;
    for (int i = 0; i < count; ++i) {
        ALsource* s = ctx->FindSource(ids[i]);
        if (s == nullptr) continue;
        // A paused source resumes from its offset, while a source in any other state (initial,
        // stopped or already playing) restarts at frame 0.
        if (s->state != AL_PAUSED) {
            s->sampleOffset = 0;
            s->offsetFraction = 0;
        }
        PlayLocked(ctx.get(), s);
    }
}

void alSourcePause(uint32_t id)
{
    ContextScope ctx;
    if (!ctx) return;
    if (ALsource* s = ctx->FindSource(id)) s->state = AL_PAUSED;
}

void alSourceStop(uint32_t id)
{
    ContextScope ctx;
    if (!ctx) return;
    if (ALsource* s = ctx->FindSource(id)) {
        s->state = AL_STOPPED;
        // Stopping marks every queued buffer processed, so the whole queue can then be unqueued in
        // one call.
        s->buffersProcessed = s->buffersQueued;
    }
}

void alSourceSetListenerMask(uint32_t id, uint32_t mask)
{
    ContextScope ctx;
    if (!ctx) return;
    if (ALsource* s = ctx->FindSource(id)) s->listenerMask = mask;
}

void alSourceBus(uint32_t id, AudioBus* bus)
{
    ContextScope ctx;
    if (!ctx) return;
    if (ALsource* s = ctx->FindSource(id)) s->bus = bus;
}

void alSourceQueueBuffers(uint32_t id, int count, const uint32_t* bufferIds)
{
    ContextScope ctx;
    if (!ctx || bufferIds == nullptr) return;
    ALsource* s = ctx->FindSource(id);
    if (s == nullptr) return;
    for (int i = 0; i < count; ++i) {
        ALbuffer* b = ctx->FindBuffer(bufferIds[i]);
        // Unknown buffer ids are skipped, and the queued count grows only for buffers actually
        // appended.
        if (b == nullptr) continue;
        b->queueNext = nullptr;
        b->queuePrev = s->queueLast;
        if (s->queueLast != nullptr) s->queueLast->queueNext = b; else s->queueFirst = b;
        s->queueLast = b;
        ++s->buffersQueued;
    }
    // Only an idle source picks up the queue head, so appending to a source that has a current
    // buffer does not switch it.
    if (s->currentBuffer == nullptr) s->currentBuffer = s->queueFirst;
}

void alSourceUnqueueBuffers(uint32_t id, int count, uint32_t* bufferIds)
{
    ContextScope ctx;
    if (!ctx) return;
    ALsource* s = ctx->FindSource(id);
    if (s == nullptr) return;
    // Only processed buffers may be removed; e.g. with 3 queued and 1 processed, a count of 2
    // fails as an invalid value and removes nothing.
    if (count < 0 || static_cast<uint32_t>(count) > s->buffersProcessed) {
        alSetError(ctx.get(), AL_INVALID_VALUE);
        return;
    }
    for (int i = 0; i < count && s->queueFirst != nullptr; ++i) {
        ALbuffer* b = s->queueFirst;
        s->queueFirst = b->queueNext;
        if (s->queueFirst != nullptr) s->queueFirst->queuePrev = nullptr; else s->queueLast = nullptr;
        b->queueNext = b->queuePrev = nullptr;
        // When the head being removed is the current buffer, the current buffer becomes null
        // rather than moving to the next queued one.
        if (s->currentBuffer == b) s->currentBuffer = nullptr;
        // The id array is optional; with null the buffers are still removed.
        if (bufferIds != nullptr) bufferIds[i] = b->id;
        --s->buffersQueued;
        --s->buffersProcessed;
    }
}

void alSourced(uint32_t id, uint32_t code, double seconds)
{
    ContextScope ctx;
    if (!ctx) return;
    ALsource* s = ctx->FindSource(id);
    if (s == nullptr) return;
    if (code != AL_LOOP_START && code != AL_LOOP_END) {
        alSetError(ctx.get(), AL_INVALID_ENUM);
        return;
    }
    // Loop points are stored on the buffer, not the source, so they hold for every source that
    // uses that buffer; with no current buffer the call does nothing.
    if (s->currentBuffer == nullptr) return;
    if (code == AL_LOOP_START)
        s->currentBuffer->SetLoopStart(seconds);
    else
        s->currentBuffer->SetLoopEnd(seconds);
}

void alSourcef(uint32_t id, uint32_t code, float value)
{
    ContextScope ctx;
    if (!ctx) return;
    ALsource* s = ctx->FindSource(id);
    if (s == nullptr) return;
    // Stays null for the cases that store their own value (pitch and offsets), so the final store
    // skips them.
    float* target = nullptr;
    bool ok = true;
    switch (code) {
    case AL_CONE_INNER_ANGLE: target = &s->coneInnerAngle; ok = InRange(value, 0, 360); break;
    case AL_CONE_OUTER_ANGLE: target = &s->coneOuterAngle; ok = InRange(value, 0, 360); break;
    case AL_PITCH:
        ok = AtLeast(value, 0);
        // Zero is accepted but raised to 0.001, e.g. a pitch of 0 is stored as 0.001.
        if (ok) s->pitch = value < 0.001f ? 0.001f : value;
        break;
    case AL_GAIN: target = &s->gain; ok = AtLeast(value, 0); break;
    case AL_MIN_GAIN: target = &s->minGain; ok = InRange(value, 0, 1); break;
    case AL_MAX_GAIN: target = &s->maxGain; ok = InRange(value, 0, 1); break;
    case AL_REFERENCE_DISTANCE: target = &s->referenceDistance; ok = AtLeast(value, 0); break;
    case AL_ROLLOFF_FACTOR: target = &s->rolloffFactor; ok = AtLeast(value, 0); break;
    case AL_CONE_OUTER_GAIN: target = &s->coneOuterGain; ok = InRange(value, 0, 1); break;
    case AL_MAX_DISTANCE: target = &s->maxDistance; ok = AtLeast(value, 0); break;
    case AL_DOPPLER_FACTOR_SOURCE: target = &s->dopplerFactor; ok = InRange(value, 0, 1); break;
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
        ok = AtLeast(value, 0);
        if (ok && s->currentBuffer != nullptr) {
            // Seconds become frames at the buffer's rate, e.g. 0.5 s at 44100 Hz gives 22050, and
            // the result is capped at frameCount. With no buffer the value is checked but not
            // stored.
            const double frames = code == AL_SEC_OFFSET ? double(value) * s->currentBuffer->frequency : double(value);
            const double limit = s->currentBuffer->frameCount;
            s->sampleOffset = static_cast<uint32_t>(frames < limit ? frames : limit);
        }
        break;
    // A byte offset is only range-checked; nothing is stored.
    case AL_BYTE_OFFSET: ok = AtLeast(value, 0); break;
    default: alSetError(ctx.get(), AL_INVALID_ENUM); return;
    }
    if (!ok) {
        alSetError(ctx.get(), AL_INVALID_VALUE);
        return;
    }
    // The value is stored only after its range check passed, so a rejected call leaves the
    // property unchanged.
    if (target != nullptr) *target = value;
}

void alSource3f(uint32_t id, uint32_t code, float x, float y, float z)
{
    ContextScope ctx;
    if (!ctx) return;
    ALsource* s = ctx->FindSource(id);
    if (s == nullptr) return;
    float* target = code == AL_POSITION ? s->position
                    : code == AL_DIRECTION ? s->direction
                    : code == AL_VELOCITY ? s->velocity : nullptr;
    if (target == nullptr) {
        alSetError(ctx.get(), AL_INVALID_ENUM);
        return;
    }
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alSourcei(uint32_t id, uint32_t code, int value)
{
    ContextScope ctx;
    if (!ctx) return;
    ALsource* s = ctx->FindSource(id);
    if (s == nullptr) return;
    switch (code) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
        // Boolean properties accept exactly 0 or 1; any other value is an invalid value.
        if (value != 0 && value != 1) {
            alSetError(ctx.get(), AL_INVALID_VALUE);
            return;
        }
        (code == AL_LOOPING ? s->looping : s->relative) = value == 1;
        return;
    case AL_BUFFER: {
        // A buffer may be attached only to a stopped or initial source; this does not touch the
        // queue or the queued count.
        if (s->state != AL_STOPPED && s->state != AL_INITIAL) {
            alSetError(ctx.get(), AL_INVALID_VALUE);
            return;
        }
        ALbuffer* b = ctx->FindBuffer(static_cast<uint32_t>(value));
        s->currentBuffer = b;
        s->sampleOffset = 0;
        // An unknown id or 0 detaches the buffer and also clears the processed count.
        if (b == nullptr) s->buffersProcessed = 0;
        return;
    }
    // The source's distance model is stored unchecked, like the context's.
    case AL_DISTANCE_MODEL: s->distanceModel = static_cast<uint32_t>(value); return;
    case AL_DIRECT: s->direct = value != 0; return;
    default: alSetError(ctx.get(), AL_INVALID_ENUM); return;
    }
}

namespace {

// The float properties both getters read; false for a code that has none.
bool ReadFloatProperty(const ALsource* s, uint32_t code, float* out)
{
    // Shared by both getters, so integer reads of these codes are truncations of the same floats.
    switch (code) {
    case AL_CONE_INNER_ANGLE: *out = s->coneInnerAngle; return true;
    case AL_CONE_OUTER_ANGLE: *out = s->coneOuterAngle; return true;
    case AL_REFERENCE_DISTANCE: *out = s->referenceDistance; return true;
    case AL_ROLLOFF_FACTOR: *out = s->rolloffFactor; return true;
    case AL_MAX_DISTANCE: *out = s->maxDistance; return true;
    case AL_DOPPLER_FACTOR_SOURCE: *out = s->dopplerFactor; return true;
    // Seconds are sampleOffset divided by the rate, e.g. 22050 frames at 44100 Hz reads 0.5. The
    // rate test keeps a zero or negative frequency from being a divisor.
    case AL_SEC_OFFSET:
        *out = HasOffsetState(s) && s->currentBuffer != nullptr && s->currentBuffer->frequency > 0
                   ? float(double(s->sampleOffset) / s->currentBuffer->frequency) : 0.0f;
        return true;
    case AL_SAMPLE_OFFSET: *out = HasOffsetState(s) ? float(s->sampleOffset) : 0.0f; return true;
    // Byte offsets are not tracked, so this reads 0 whatever was set.
    case AL_BYTE_OFFSET: *out = 0.0f; return true;
    default: return false;
    }
}

}  // namespace

void alGetSourcef(uint32_t id, uint32_t code, float* value)
{
    ContextScope ctx;
    if (!ctx) return;
    ALsource* s = ctx->FindSource(id);
    if (s == nullptr) {
        alSetError(ctx.get(), AL_INVALID_NAME);
        return;
    }
    if (value == nullptr) {
        alSetError(ctx.get(), AL_INVALID_VALUE);
        return;
    }
    switch (code) {
    case AL_PITCH: *value = s->pitch; return;
    // Reads appliedGain, not the gain field that alSourcef(AL_GAIN) writes.
    case AL_GAIN: *value = s->appliedGain; return;
    case AL_MIN_GAIN: *value = s->minGain; return;
    case AL_MAX_GAIN: *value = s->maxGain; return;
    case AL_CONE_OUTER_GAIN: *value = s->coneOuterGain; return;
    default:
        if (!ReadFloatProperty(s, code, value)) alSetError(ctx.get(), AL_INVALID_ENUM);
        return;
    }
}

void alGetSourcei(uint32_t id, uint32_t code, int* value)
{
    ContextScope ctx;
    if (!ctx) return;
    ALsource* s = ctx->FindSource(id);
    if (s == nullptr) {
        alSetError(ctx.get(), AL_INVALID_NAME);
        return;
    }
    if (value == nullptr) {
        alSetError(ctx.get(), AL_INVALID_VALUE);
        return;
    }
    switch (code) {
    case AL_SOURCE_RELATIVE: *value = s->relative ? 1 : 0; return;
    case AL_LOOPING: *value = s->looping ? 1 : 0; return;
    // Answers 1 or 0 for whether a buffer is current, not the buffer's id.
    case AL_BUFFER: *value = s->currentBuffer != nullptr ? 1 : 0; return;
    case AL_SOURCE_STATE: *value = static_cast<int>(s->state); return;
    case AL_BUFFERS_QUEUED: *value = static_cast<int>(s->buffersQueued); return;
    case AL_BUFFERS_PROCESSED: *value = static_cast<int>(s->buffersProcessed); return;
    case AL_SOURCE_TYPE: *value = static_cast<int>(s->sourceType); return;
    case AL_DISTANCE_MODEL: *value = static_cast<int>(s->distanceModel); return;
    default: {
        float f = 0.0f;
        if (!ReadFloatProperty(s, code, &f)) {
            alSetError(ctx.get(), AL_INVALID_ENUM);
            return;
        }
        // Truncation of a value beyond int (the largest-float maximum distance) saturates.
        *value = f >= 2147483647.0f ? 2147483647 : static_cast<int>(f);
        return;
    }
    }
}

// ---------------------------------------------------------------------------------------------
// Buffers

void alGenBuffers(int count, uint32_t* ids)
{
    ContextScope ctx;
    if (!ctx || ids == nullptr) return;
    for (int i = 0; i < count; ++i) {
        // Buffer ids only grow and are never reused, because deleted buffers are freed rather than
        // kept.
        auto* b = new ALbuffer();
        b->id = ctx->nextBufferId++;
        b->prev = ctx->lastBuffer;
        if (ctx->lastBuffer != nullptr) ctx->lastBuffer->next = b; else ctx->firstBuffer = b;
        ctx->lastBuffer = b;
        ids[i] = b->id;
    }
}

void alDeleteBuffers(int count, const uint32_t* ids)
{
    ContextScope ctx;
    if (!ctx || ids == nullptr) return;
    for (int i = 0; i < count; ++i) {
        ALbuffer* b = ctx->FindBuffer(ids[i]);
        if (b == nullptr) continue;
        // Unlinks only from the context's list; the buffer's queue links and any source pointing
        // at it are not changed.
        if (b->prev != nullptr) b->prev->next = b->next; else ctx->firstBuffer = b->next;
        if (b->next != nullptr) b->next->prev = b->prev; else ctx->lastBuffer = b->prev;
        FreeBuffer(b);
    }
}

bool alIsBuffer(uint32_t id)
{
    ContextScope ctx;
    // False when no context is current as well as for an unknown id or 0.
    return ctx && ctx->FindBuffer(id) != nullptr;
}

void alBufferData(uint32_t id, uint32_t format, const void* data, int size, int frequency)
{
    ContextScope ctx;
    if (!ctx) return;
    ALbuffer* b = ctx->FindBuffer(id);
    // A zero or negative size, or an unknown buffer id, fails as an invalid value before the
    // format is looked at.
    if (size <= 0 || b == nullptr) {
        alSetError(ctx.get(), AL_INVALID_VALUE);
        return;
    }
    const uint32_t channels = channelsFromFormat(format);
    // Only mono and stereo formats are accepted; e.g. AL_FORMAT_QUAD16 has 4 channels and fails as
    // an invalid enum.
    if (format < AL_FORMAT_MONO8 || channels == 0 || channels > 2) {
        alSetError(ctx.get(), AL_INVALID_ENUM);
        return;
    }
    const uint32_t bytesPerFrame = channels * bytesFromFormat(format);
    // Size must be whole frames; e.g. 6 bytes of AL_FORMAT_STEREO16 (4 bytes per frame) leaves 2
    // over and fails.
    if (static_cast<uint32_t>(size) % bytesPerFrame != 0) {
        alSetError(ctx.get(), AL_INVALID_VALUE);
        return;
    }
    // Only the pointer is kept, so the caller's memory must stay valid while the buffer uses it,
    // unless it was handed over with alBufferMarkNeedsFreed.
    b->data = static_cast<const uint8_t*>(data);
    b->format = b->formatCopy = format;
    b->size = size;
    b->sizeCopy = static_cast<uint32_t>(size);
    b->frequency = frequency;
    b->bytesPerFrame = bytesPerFrame;
    // E.g. 17640 bytes of stereo 16-bit make 4410 frames, and the loop resets to cover the whole
    // buffer.
    b->frameCount = static_cast<uint32_t>(size) / bytesPerFrame;
    b->loopStart = 0;
    b->loopEnd = b->frameCount;
}

void alBufferMarkNeedsFreed(uint32_t id)
{
    ContextScope ctx;
    if (!ctx) return;
    // Setting bit 0 makes FreeBuffer release the data pointer when the buffer is deleted or its
    // context destroyed.
    if (ALbuffer* b = ctx->FindBuffer(id)) b->flags |= 1;
}

void alBufferDebugName(uint32_t id, const char* name)
{
    ContextScope ctx;
    if (!ctx) return;
    if (ALbuffer* b = ctx->FindBuffer(id)) {
        MemoryManager::Free(b->debugName);
        // The name is duplicated, so the caller's string need not outlive the call; any previous
        // name is freed first.
        b->debugName = VXStrDup(name);
    }
}

void alGetBufferi(uint32_t id, uint32_t code, int* result)
{
    ContextScope ctx;
    if (!ctx) return;
    ALbuffer* b = ctx->FindBuffer(id);
    if (b == nullptr) {
        alSetError(ctx.get(), AL_INVALID_NAME);
        return;
    }
    if (result == nullptr) {
        alSetError(ctx.get(), AL_INVALID_VALUE);
        return;
    }
    switch (code) {
    case AL_FREQUENCY: *result = b->frequency; return;
    // Bits come from the format, e.g. 2 bytes gives 16; the value is not stored on the buffer.
    case AL_BITS: *result = static_cast<int>(bytesFromFormat(b->format) * 8); return;
    case AL_CHANNELS: *result = static_cast<int>(channelsFromFormat(b->format)); return;
    case AL_SIZE: *result = b->size; return;
    default: alSetError(ctx.get(), AL_INVALID_ENUM); return;
    }
}

void ALbuffer::SetLoopStart(double seconds)
{
    // A loop end of 0 counts as unset, so the whole buffer bounds the start instead.
    const uint32_t bound = loopEnd != 0 ? loopEnd : frameCount;
    const double frames = seconds * frequency;
    // The start stays at least one frame before the bound; e.g. with 44100 frames at 44100 Hz, 2 s
    // (88200) becomes 44099, while 0.25 s becomes 11025.
    const uint32_t limit = bound > 0 ? bound - 1 : 0;
    // A negative product counts as larger than any bound.
    if (frames < 0 || std::isnan(frames) || frames >= double(limit))
        loopStart = limit;
    else
        loopStart = static_cast<uint32_t>(frames);
}

void ALbuffer::SetLoopEnd(double seconds)
{
    const double product = seconds * frequency;
    uint32_t e = 0;
    // Zero, negative and NaN products leave e at 0, which the next step turns into the whole
    // buffer.
    if (product > 0 && product < 4294967295.0) e = static_cast<uint32_t>(product);
    else if (product >= 4294967295.0) e = 0xFFFFFFFFu;
    if (e == 0) e = frameCount;
    // Widened to 64 bits so loopStart + 1 cannot wrap; the end is kept past the start but no
    // further than frameCount.
    const uint32_t afterStart = std::min<uint64_t>(frameCount, uint64_t(loopStart) + 1);
    // E.g. start 11025 and 0.1 s at 44100 Hz (4410 frames) gives max(4410, 11026), so the end
    // becomes 11026.
    loopEnd = std::min(frameCount, std::max(e, afterStart));
}

// ---------------------------------------------------------------------------------------------
// Configuration

const char* GetConfigValue(const char*, const char*, const char* def) { return def; }
int GetConfigValueInt(const char*, const char*, int def) { return def; }
float GetConfigValueFloat(const char*, const char*, float def) { return def; }
bool GetConfigValueBool(const char*, const char*, bool def) { return def; }
// With no store, no key is ever reported as present, even one whose default would be returned.
bool ConfigValueExists(const char*, const char*) { return false; }
// The options file is ignored, so no option changes this layer's behaviour.
void OpenAL_Setup(IniFile*) {}
