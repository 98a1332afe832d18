// Time sources: a tree of timers under three roots (real time, game time and the hidden parent of
// call_later), fed by the frame loop and checked in the step's time-source stage, that run script
// callbacks after a period measured in seconds or in frames, once, a number of times or forever.
#pragma once

#include <cstdint>
#include <vector>
#include "value/collection_proxy.h"

class RefDynamicArrayOfRValue;
class VXRValue;

enum eTimeSourceType : int32_t {
    TIME_SOURCE_TYPE_PLAIN = 0,
    TIME_SOURCE_TYPE_STATEFUL = 1,
    TIME_SOURCE_TYPE_CONFIGURABLE = 2,
    TIME_SOURCE_TYPE_SELF_DESTRUCTING = 3,
};

enum eTimeSourceState : int32_t {
    TIME_SOURCE_STATE_INITIAL = 0,
    TIME_SOURCE_STATE_ACTIVE = 1,
    TIME_SOURCE_STATE_PAUSED = 2,
    TIME_SOURCE_STATE_STOPPED = 3,
};

enum eTimeSourceUnits : int32_t {
    TIME_SOURCE_UNITS_SECONDS = 0,
    TIME_SOURCE_UNITS_FRAMES = 1,
};

enum eTimeSourceExpiryType : int32_t {
    TIME_SOURCE_EXPIRY_NEAREST = 0,
    TIME_SOURCE_EXPIRY_AFTER = 1,
};

// Keeps a time source's method object alive: a root from its creation until Detach, marking the
// method whenever the collector first marks the holder in a pass.
class TSCallback_GCProxy : public VXCollectionProxy {
public:
    explicit TSCallback_GCProxy(const RValue& method);
    ~TSCallback_GCProxy() override;

    bool Mark4GC(uint32_t* bitmap, int bitCount) override;
    // Leaves the roots and forgets the method; the collector frees the holder later.
    void Detach();

    RValue m_method;
};

class CConfigurableTimeSource;

class CTimeSource {
public:
    // The next id of the process-wide counter.
    CTimeSource();
    // A fixed id (the roots): at least the counter, which moves past it.
    explicit CTimeSource(int32_t id);
    virtual ~CTimeSource();
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // Removes (deletes) child; with this source itself, deletes every child and keeps the source.
    virtual void Destroy(CTimeSource* child);
    // This source while it is marked for destruction, else null.
    virtual CTimeSource* GetDestroyingSource();
    // A root only adds the amount (microseconds) to what it hands down at the next TickChildren.
    virtual void Tick(int64_t amount);
    // The first source of the subtree whose callback is running, this source first; or null.
    virtual CTimeSource* FindLockedSource();
    // Marks the source (roots cannot be) and, when recursive, every descendant.
    virtual void MarkForDestruction(bool recursive);

    // A new configurable source appended to the children, in the initial state; null when the
    // arguments do not validate (the error was raised).
    CConfigurableTimeSource* AddChild(double period, int32_t units, const RValue* callback, const RValue* args,
                                      int64_t repetitions, int32_t expiry);
    // A new self-destructing source, active, firing once or (loop) forever.
    CConfigurableTimeSource* AddChild(double period, int32_t units, const RValue* callback, bool loop);

    // This source, then each child's subtree in order; null when none has the id.
    CTimeSource* FindSourceWithId(int32_t id);
    const std::vector<CTimeSource*>& GetChildren() const { return m_children; }
    int GetNumChildren() const { return static_cast<int>(m_children.size()); }
    int32_t GetId() const { return m_id; }
    int32_t GetType() const { return m_type; }
    // Adds the number of sources in the subtree to counter.
    void Count(int& counter) const;

    // Hands the pending amount to every child, then clears it.
    void TickChildren();
    // The expiry and destruction pass over the subtree.
    void CheckChildren();
    void RemoveChild(CTimeSource* child);
    int GetIndexOfChild(const CTimeSource* child) const;

    // The process-wide id counter: user sources take 3, 4, 5 ... and ids are never reused.
    static int32_t idCtr;

protected:
    int64_t m_pendingTick = 0;
    std::vector<CTimeSource*> m_children;  // owned
    int32_t m_type = TIME_SOURCE_TYPE_PLAIN;
    int32_t m_id;
};

class CStatefulTimeSource : public CTimeSource {
public:
    CStatefulTimeSource();
    explicit CStatefulTimeSource(int32_t id);

    // The source and every descendant become active.
    virtual void Start();

    // Active sources of the subtree become paused; others keep their state.
    void Pause();
    // Paused sources of the subtree become active.
    void Resume();
    void PropagateState(eTimeSourceState state);
    eTimeSourceState GetState() const { return m_state; }

protected:
    eTimeSourceState m_state = TIME_SOURCE_STATE_ACTIVE;
};

class CConfigurableTimeSource : public CStatefulTimeSource {
public:
    // Validate the arguments first (Validate): a source is only made from valid ones.
    CConfigurableTimeSource(CTimeSource* parent, double period, int32_t units, const RValue* callback,
                            const RValue* args, int64_t repetitions, int32_t expiry);
    ~CConfigurableTimeSource() override;

    CTimeSource* GetDestroyingSource() override;
    // Advances an active source (1 for frame units, amount for second units), then the children.
    void Tick(int64_t amount) override;
    CTimeSource* FindLockedSource() override;
    void MarkForDestruction(bool recursive) override;
    // A finished source first resets its counters; then the subtree becomes active.
    void Start() override;
    // Counts the repetition, carries the overshoot or stops, then runs the callback.
    virtual void HandleExpiry();

    // Raises the error of the first invalid argument (false) and writes the period warnings.
    static bool Validate(double period, int32_t units, const RValue* callback, const RValue* args,
                         int64_t repetitions, int32_t expiry);
    // False (and nothing changes) when the arguments do not validate.
    bool Reconfigure(double period, int32_t units, const RValue* callback, const RValue* args, int64_t repetitions,
                     int32_t expiry);
    void Stop();
    void Reset();
    void SoftReset();

    // Seconds for second units, frames for frame units.
    double GetPeriod() const;
    int32_t GetUnits() const { return m_units; }
    int64_t GetRepsCompleted() const { return m_repsCompleted; }
    int64_t GetRepsRemaining() const { return m_repsRemaining; }
    double GetTimeRemaining() const;
    CTimeSource* GetParent() const { return m_parent; }
    bool IsLocked() const { return m_locked; }
    bool IsMarkedForDestruction() const { return m_markedForDestruction; }
    bool HasFinished() const { return m_repsRemaining == 0; }
    bool Expired() const { return m_elapsed >= m_period; }
    // Runs the callback with the global object as self and other, the source locked meanwhile.
    void InvokeCallback();

    void AttachCallback(const RValue* value);
    void DetachCallback();
    void AttachArgs(const RValue* array);
    void DetachArgs();

protected:
    // Stores the validated arguments and puts the subtree in the initial state.
    void Configure(double period, int32_t units, const RValue* callback, const RValue* args, int64_t repetitions,
                   int32_t expiry);
    // Counts a repetition and sets the elapsed time: the overshoot carried while repetitions
    // remain (true), else the whole period (false).
    bool CountRepetition();

    bool m_locked = false;
    bool m_markedForDestruction = false;
    CTimeSource* m_parent;
    TSCallback_GCProxy* m_pCallbackProxy = nullptr;
    RValue m_callback;
    RefDynamicArrayOfRValue* m_pArgs = nullptr;
    std::vector<VXRValue*> m_argPointers;
    int64_t m_repetitions = 1;
    int64_t m_repsRemaining = 1;
    int64_t m_repsCompleted = 0;
    eTimeSourceExpiryType m_expiryType = TIME_SOURCE_EXPIRY_AFTER;
    eTimeSourceUnits m_units = TIME_SOURCE_UNITS_SECONDS;
    int64_t m_elapsed = 0;
    int64_t m_period = 1;
};

class CSelfDestructingTimeSource : public CConfigurableTimeSource {
public:
    CSelfDestructingTimeSource(CTimeSource* parent, double period, int32_t units, const RValue* callback, bool loop);

    // As the configurable expiry, but the last one marks the source for destruction instead of
    // stopping it, so the check pass removes it right after its last callback.
    void HandleExpiry() override;
};

// The roots, alive for the whole process.
extern CTimeSource g_GlobalTimeSource;          // id 0, real time
extern CStatefulTimeSource g_GameTimeSource;    // id 1, game time
extern CTimeSource g_SDTimeSourceParent;        // id 2, the call_later sources

// The frame loop's feed: the real time since the previous frame, to the global source and the
// hidden parent.
void TimeSources_FeedFrame(int64_t delta);
// The step's stage: ticks the trees in their fixed order, then the three expiry passes.
void TimeSources_Step(int64_t gameDelta);
// Time sources in the three trees, the roots not counted.
int CountTimeSources();
// Deletes every source under the roots (at quit, while the collector's objects still exist).
void TimeSources_Clear();
