/*
 * Three roots form trees of timed callbacks: the global root and the self-destructing parent
 * receive real time, and the game root receives game time. Each frame, TimeSources_FeedFrame adds
 * real time to the first two roots' pending tick. TimeSources_Step then passes the pending ticks
 * down the trees, where active configurable sources add them to their elapsed count. It next walks
 * each tree with CheckChildren, which fires the callbacks of expired sources and deletes those
 * marked for destruction. Every source takes its id from one counter, which only rises.
 */
#include "runner/time_source.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/console.h"
#include "platform/error_raise.h"
#include "script/function_table.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/gc_containers.h"
#include "value/global_scope.h"
#include "value/vx_rvalue.h"

int32_t CTimeSource::idCtr = 0;

// The roots take ids 0, 1 and 2 in this order, so each fixed-id assertion holds and later sources
// start at 3.
CTimeSource g_GlobalTimeSource(0);
CStatefulTimeSource g_GameTimeSource(1);
CTimeSource g_SDTimeSourceParent(2);

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
// One microsecond, the shortest period in seconds.
constexpr double kMinSecondsPeriod = 0.000001;
// The largest double below 2^63: a period never overflows the microsecond count.
constexpr double kMaxPeriod = 9223372036854774784.0;

// Clears the lock on every way out of a callback, a script error included.
class LockScope {
public:
    explicit LockScope(bool& locked) : m_locked(locked) { m_locked = true; }
    ~LockScope() { m_locked = false; }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;
private:
    bool& m_locked;
};

bool Configurable(const CTimeSource* s)
{
    // Relies on the configurable types having the highest type numbers, so the self-destructing
    // type counts as configurable too.
    return s->GetType() >= TIME_SOURCE_TYPE_CONFIGURABLE;
}

}  // namespace

// ---- TSCallback_GCProxy ----

TSCallback_GCProxy::TSCallback_GCProxy(const RValue& method)
{
    SetUndefined(&m_method);
    // The store goes through the write barrier, so a young method held by an older holder is seen.
    ContextStackScope owner(this);
    COPY_RValue(&m_method, &method);
}

TSCallback_GCProxy::~TSCallback_GCProxy()
{
    SetUndefined(&m_method);
}

bool TSCallback_GCProxy::Mark4GC(uint32_t* bitmap, int bitCount)
{
    // The method is marked only when the base marking goes ahead.
    if (!VXObjectBase::Mark4GC(bitmap, bitCount)) return false;
    AddGCRefRValue(&m_method, this);
    return true;
}

void TSCallback_GCProxy::Detach()
{
    SetUndefined(&m_method);
    LeaveGlobalContainer();
}

// ---- CTimeSource ----

CTimeSource::CTimeSource() : m_id(idCtr++) {}

CTimeSource::CTimeSource(int32_t id) : m_id(id)
{
    // A fixed id must not lie below the counter, and the counter moves past it so the id is not
    // handed out again.
    VX_ASSERT(id >= idCtr && "_id >= idCtr");
    idCtr = id + 1;
}

CTimeSource::~CTimeSource()
{
    for (CTimeSource* child : m_children) delete child;
}

void CTimeSource::Destroy(CTimeSource* child)
{
    // Any other source is removed only when it is a direct child.
    if (child != this) {
        RemoveChild(child);
        return;
    }
    // The children are swapped out first, so the list is already empty while they are deleted; the
    // source itself survives, which lets the global roots be cleared.
    std::vector<CTimeSource*> children;
    children.swap(m_children);
    for (CTimeSource* c : children) delete c;
}

CTimeSource* CTimeSource::GetDestroyingSource()
{
    return nullptr;
}

void CTimeSource::Tick(int64_t amount)
{
    // The base source only gathers time; TickChildren hands it down.
    m_pendingTick += amount;
}

CTimeSource* CTimeSource::FindLockedSource()
{
    for (CTimeSource* child : m_children)
        if (CTimeSource* locked = child->FindLockedSource()) return locked;
    return nullptr;
}

void CTimeSource::MarkForDestruction(bool recursive)
{
    // The base source has no flag of its own; it only passes a recursive mark down.
    if (!recursive) return;
    for (CTimeSource* child : m_children) child->MarkForDestruction(true);
}

CConfigurableTimeSource* CTimeSource::AddChild(double period, int32_t units, const RValue* callback,
                                               const RValue* args, int64_t repetitions, int32_t expiry)
{
    // Validation comes before allocation, so illegal settings give null and create nothing.
    if (!CConfigurableTimeSource::Validate(period, units, callback, args, repetitions, expiry)) return nullptr;
    auto* source = new CConfigurableTimeSource(this, period, units, callback, args, repetitions, expiry);
    m_children.push_back(source);
    return source;
}

CConfigurableTimeSource* CTimeSource::AddChild(double period, int32_t units, const RValue* callback, bool loop)
{
    // A looping source repeats without end (-1); any other runs once.
    if (!CConfigurableTimeSource::Validate(period, units, callback, nullptr, loop ? -1 : 1, TIME_SOURCE_EXPIRY_AFTER))
        return nullptr;
    auto* source = new CSelfDestructingTimeSource(this, period, units, callback, loop);
    m_children.push_back(source);
    return source;
}

CTimeSource* CTimeSource::FindSourceWithId(int32_t id)
{
    if (m_id == id) return this;
    for (CTimeSource* child : m_children)
        if (CTimeSource* found = child->FindSourceWithId(id)) return found;
    return nullptr;
}

void CTimeSource::Count(int& counter) const
{
    ++counter;
    for (const CTimeSource* child : m_children) child->Count(counter);
}

void CTimeSource::TickChildren()
{
    // Every child gets the same gathered amount, after which it is set back to zero.
    for (CTimeSource* child : m_children) child->Tick(m_pendingTick);
    m_pendingTick = 0;
}

void CTimeSource::CheckChildren()
{
    // Callbacks may create and destroy sources: the pass walks the children it started with, and
    // an entry counts only while a child of that address still has that id (ids are never reused,
    // addresses may be).
    std::vector<std::pair<CTimeSource*, int32_t>> snapshot;
    snapshot.reserve(m_children.size());
    for (CTimeSource* child : m_children) snapshot.emplace_back(child, child->GetId());
    const auto present = [this](const std::pair<CTimeSource*, int32_t>& entry) {
        return GetIndexOfChild(entry.first) >= 0 && entry.first->GetId() == entry.second;
    };
    for (const auto& entry : snapshot) {
        if (!present(entry)) continue;
        CTimeSource* child = entry.first;
        if (child->GetDestroyingSource() != nullptr) {
            RemoveChild(child);
            continue;
        }
        if (Configurable(child)) {
            auto* source = static_cast<CConfigurableTimeSource*>(child);
            // Only an active configurable source can fire on expiry.
            if (source->GetState() == TIME_SOURCE_STATE_ACTIVE && source->Expired()) source->HandleExpiry();
        }
        // The callback may have destroyed this child or its parent's list entry.
        if (!present(entry)) continue;
        child->CheckChildren();
        // A child marked during its own callback or its subtree's pass is removed once its subtree
        // has been checked.
        if (present(entry) && child->GetDestroyingSource() != nullptr) RemoveChild(child);
    }
}

void CTimeSource::RemoveChild(CTimeSource* child)
{
    const int index = GetIndexOfChild(child);
    if (index < 0) return;
    m_children.erase(m_children.begin() + index);
    // Deleting the child also deletes its whole subtree through the destructor.
    delete child;
}

int CTimeSource::GetIndexOfChild(const CTimeSource* child) const
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    return it == m_children.end() ? -1 : static_cast<int>(it - m_children.begin());
}

// ---- CStatefulTimeSource ----

CStatefulTimeSource::CStatefulTimeSource()
{
    m_type = TIME_SOURCE_TYPE_STATEFUL;
}

CStatefulTimeSource::CStatefulTimeSource(int32_t id) : CTimeSource(id)
{
    m_type = TIME_SOURCE_TYPE_STATEFUL;
}

void CStatefulTimeSource::Start()
{
    PropagateState(TIME_SOURCE_STATE_ACTIVE);
}

void CStatefulTimeSource::Pause()
{
    if (m_state == TIME_SOURCE_STATE_ACTIVE) m_state = TIME_SOURCE_STATE_PAUSED;
    // Pause affects only an active source; initial and stopped sources stay as they are, but their
    // children are still visited.
    for (CTimeSource* child : m_children) static_cast<CStatefulTimeSource*>(child)->Pause();
}

void CStatefulTimeSource::Resume()
{
    if (m_state == TIME_SOURCE_STATE_PAUSED) m_state = TIME_SOURCE_STATE_ACTIVE;
    for (CTimeSource* child : m_children) static_cast<CStatefulTimeSource*>(child)->Resume();
}

void CStatefulTimeSource::PropagateState(eTimeSourceState state)
{
    // Unlike Pause and Resume, this sets the state on the whole subtree whatever each source's
    // state was.
    m_state = state;
    for (CTimeSource* child : m_children) static_cast<CStatefulTimeSource*>(child)->PropagateState(state);
}

// ---- CConfigurableTimeSource ----

CConfigurableTimeSource::CConfigurableTimeSource(CTimeSource* parent, double period, int32_t units,
                                                 const RValue* callback, const RValue* args, int64_t repetitions,
                                                 int32_t expiry)
    : m_parent(parent)
{
    m_type = TIME_SOURCE_TYPE_CONFIGURABLE;
    m_state = TIME_SOURCE_STATE_INITIAL;
    SetUndefined(&m_callback);
    Configure(period, units, callback, args, repetitions, expiry);
}

CConfigurableTimeSource::~CConfigurableTimeSource()
{
    DetachCallback();
    DetachArgs();
}

CTimeSource* CConfigurableTimeSource::GetDestroyingSource()
{
    return m_markedForDestruction ? this : nullptr;
}

void CConfigurableTimeSource::Tick(int64_t amount)
{
    m_pendingTick = amount;
    // A frame-based source adds 1 per tick whatever the amount; a second-based one adds the
    // microseconds. For example, a tick of 16667 adds 16667 or 1. A source that is not active
    // counts nothing, but its children are still ticked.
    if (m_state == TIME_SOURCE_STATE_ACTIVE) m_elapsed += m_units == TIME_SOURCE_UNITS_FRAMES ? 1 : amount;
    for (CTimeSource* child : m_children) child->Tick(amount);
    m_pendingTick = 0;
}

CTimeSource* CConfigurableTimeSource::FindLockedSource()
{
    return m_locked ? this : CTimeSource::FindLockedSource();
}

void CConfigurableTimeSource::MarkForDestruction(bool recursive)
{
    // Only the flag is set; the parent's CheckChildren deletes the source later.
    m_markedForDestruction = true;
    CTimeSource::MarkForDestruction(recursive);
}

void CConfigurableTimeSource::Start()
{
    // A finished source starts over with its full repetition count.
    if (HasFinished()) SoftReset();
    PropagateState(TIME_SOURCE_STATE_ACTIVE);
}

// A repetition count of -1 stays -1, so the source never ends. Otherwise the overshoot carries
// into the next period: with period 10 and elapsed 23, elapsed becomes 3, but only one repetition
// is counted. After the last one, elapsed is set to the period, so the time remaining reads 0.
bool CConfigurableTimeSource::CountRepetition()
{
    ++m_repsCompleted;
    if (m_repsRemaining > 0) --m_repsRemaining;
    if (m_repsRemaining != 0) {
        m_elapsed %= m_period;
        return true;
    }
    m_elapsed = m_period;
    return false;
}

void CConfigurableTimeSource::HandleExpiry()
{
    // The state changes before the callback runs, so the callback sees the source as stopped and
    // can start it again.
    if (!CountRepetition()) m_state = TIME_SOURCE_STATE_STOPPED;
    InvokeCallback();
}

bool CConfigurableTimeSource::Validate(double period, int32_t units, const RValue* callback, const RValue* args,
                                       int64_t repetitions, int32_t expiry)
{
    // Units and expiry types are unsigned in meaning: a negative one is as illegal as 2.
    if (units < 0 || units > TIME_SOURCE_UNITS_FRAMES) {
        VXError("Illegal time source unit type: %d", units);
        return false;
    }
    if (units == TIME_SOURCE_UNITS_FRAMES) {
        // Written as !(>=) so NaN also gets the warning. A low or fractional period only warns;
        // Configure corrects it.
        if (!(period >= 1.0))
            dbg_csol->Output("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
        else if (period != std::floor(period))
            dbg_csol->Output(
                "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
    } else if (!(period >= kMinSecondsPeriod)) {
        dbg_csol->Output("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    }
    if (callback == nullptr || !RValue_IsCallable(callback)) {
        VXError("Time source callback must be a method or function");
        return false;
    }
    // Arguments are optional; when given, they must be an array with storage unless it is empty.
    if (args != nullptr && ((args->kind & KIND_MASK) != VALUE_ARRAY || args->pArray == nullptr ||
                            (args->pArray->m_Array == nullptr && args->pArray->length > 0))) {
        VXError("Time source callback arguments must be an array");
        return false;
    }
    // -1 means without end; any other count must be positive.
    if (repetitions == 0 || repetitions < -1) {
        VXError("Illegal time source repetition value: %lld", static_cast<long long>(repetitions));
        return false;
    }
    if (expiry < 0 || expiry > TIME_SOURCE_EXPIRY_AFTER) {
        VXError("Illegal time source expiry type: %d", expiry);
        return false;
    }
    return true;
}

bool CConfigurableTimeSource::Reconfigure(double period, int32_t units, const RValue* callback, const RValue* args,
                                          int64_t repetitions, int32_t expiry)
{
    // On failure the source keeps its previous settings.
    if (!Validate(period, units, callback, args, repetitions, expiry)) return false;
    Configure(period, units, callback, args, repetitions, expiry);
    return true;
}

void CConfigurableTimeSource::Configure(double period, int32_t units, const RValue* callback, const RValue* args,
                                        int64_t repetitions, int32_t expiry)
{
    // A period below the minimum, NaN included, is the minimum.
    const double lowest = units == TIME_SOURCE_UNITS_FRAMES ? 1.0 : kMinSecondsPeriod;
    double clipped = period >= lowest ? period : lowest;
    // Seconds become microseconds, so 0.5 gives 500000. A frame period is truncated by the cast,
    // so 2.7 gives 2, and infinity stops at kMaxPeriod.
    if (units != TIME_SOURCE_UNITS_FRAMES) clipped *= static_cast<double>(kMicrosPerSecond);
    m_period = static_cast<int64_t>(std::min(clipped, kMaxPeriod));
    m_units = static_cast<eTimeSourceUnits>(units);
    m_repetitions = repetitions;
    m_expiryType = static_cast<eTimeSourceExpiryType>(expiry);
    AttachCallback(callback);
    AttachArgs(args);
    // Reconfiguring returns the whole subtree to the initial state.
    PropagateState(TIME_SOURCE_STATE_INITIAL);
    m_elapsed = 0;
    m_repsRemaining = m_repetitions;
    m_repsCompleted = 0;
}

void CConfigurableTimeSource::Stop()
{
    // An initial or finished source keeps its state, but every child is still stopped.
    if (m_state != TIME_SOURCE_STATE_INITIAL && !HasFinished()) {
        m_state = TIME_SOURCE_STATE_STOPPED;
        m_elapsed = 0;
    }
    for (CTimeSource* child : m_children) static_cast<CConfigurableTimeSource*>(child)->Stop();
}

void CConfigurableTimeSource::Reset()
{
    // Unlike SoftReset, this resets the whole subtree and the count of completed repetitions.
    PropagateState(TIME_SOURCE_STATE_INITIAL);
    m_elapsed = 0;
    m_repsRemaining = m_repetitions;
    m_repsCompleted = 0;
}

void CConfigurableTimeSource::SoftReset()
{
    m_state = TIME_SOURCE_STATE_INITIAL;
    m_elapsed = 0;
    m_repsRemaining = m_repetitions;
}

double CConfigurableTimeSource::GetPeriod() const
{
    if (m_units == TIME_SOURCE_UNITS_FRAMES) return static_cast<double>(m_period);
    return static_cast<double>(m_period) / static_cast<double>(kMicrosPerSecond);
}

double CConfigurableTimeSource::GetTimeRemaining() const
{
    // Clamped at 0. For example, a period of 1000000 with 250000 elapsed gives 0.75 seconds.
    const double left = static_cast<double>(std::max<int64_t>(0, m_period - m_elapsed));
    return m_units == TIME_SOURCE_UNITS_FRAMES ? left : left / static_cast<double>(kMicrosPerSecond);
}

void CConfigurableTimeSource::InvokeCallback()
{
    // The source may reconfigure itself from its callback: the call keeps its own copies of the
    // callback and of the argument pointers (the old argument array lives until the next collection).
    const RValue callback = m_callback;
    std::vector<VXRValue*> args = m_argPointers;
    // The global instance is passed as both self and other.
    auto* global = reinterpret_cast<CInstance*>(g_pGlobal);
    LockScope lock(m_locked);
    VXRValue result;
    SetUndefined(&result);
    VXQSL_CallMethod(global, global, result, static_cast<int>(args.size()), static_cast<const VXRValue&>(callback),
                     args.empty() ? nullptr : args.data());
    // The callback's return value is discarded.
    FREE_RValue(&result);
}

void CConfigurableTimeSource::AttachCallback(const RValue* value)
{
    DetachCallback();
    // Only object callbacks get a proxy, which keeps the method reachable for the collector;
    // m_callback is a plain copy either way.
    if ((value->kind & KIND_MASK) == VALUE_OBJECT) m_pCallbackProxy = new TSCallback_GCProxy(*value);
    m_callback = *value;
}

void CConfigurableTimeSource::DetachCallback()
{
    if (m_pCallbackProxy != nullptr) {
        m_pCallbackProxy->Detach();
        m_pCallbackProxy = nullptr;
    }
    SetUndefined(&m_callback);
}

void CConfigurableTimeSource::AttachArgs(const RValue* array)
{
    DetachArgs();
    if (array == nullptr) return;
    Array_IncRef(array->pArray);
    m_pArgs = CopyRefArrayAndUnref(array->pArray, 0, 0, ARRAY_COPY_ALL);
    // The copy is registered as a global object, and m_argPointers points at its elements, which
    // are passed as the call's arguments.
    AddGlobalObject(m_pArgs);
    m_argPointers.reserve(static_cast<size_t>(m_pArgs->length));
    for (int i = 0; i < m_pArgs->length; ++i) m_argPointers.push_back(static_cast<VXRValue*>(&m_pArgs->m_Array[i]));
}

void CConfigurableTimeSource::DetachArgs()
{
    // The pointers go first, since they point into the array being released.
    m_argPointers.clear();
    if (m_pArgs == nullptr) return;
    Array_DecRef(m_pArgs);
    RemoveGlobalObject(m_pArgs);
    m_pArgs = nullptr;
}

// ---- CSelfDestructingTimeSource ----

CSelfDestructingTimeSource::CSelfDestructingTimeSource(CTimeSource* parent, double period, int32_t units,
                                                       const RValue* callback, bool loop)
    : CConfigurableTimeSource(parent, period, units, callback, nullptr, loop ? -1 : 1, TIME_SOURCE_EXPIRY_AFTER)
{
    m_type = TIME_SOURCE_TYPE_SELF_DESTRUCTING;
    // Unlike a plain configurable source, it starts active, with no Start call.
    m_state = TIME_SOURCE_STATE_ACTIVE;
}

void CSelfDestructingTimeSource::HandleExpiry()
{
    // On the last repetition the source is marked instead of stopped, and its parent's
    // CheckChildren deletes it after the callback. A looping source is never marked.
    if (!CountRepetition()) m_markedForDestruction = true;
    InvokeCallback();
}

// ---- Feeding ----

void TimeSources_FeedFrame(int64_t delta)
{
    // Real time is only gathered here; it reaches the sources at the next TimeSources_Step.
    g_GlobalTimeSource.Tick(delta);
    g_SDTimeSourceParent.Tick(delta);
}

void TimeSources_Step(int64_t gameDelta)
{
    // All time is passed down before any expiry check, so each check sees the whole frame's time.
    g_GlobalTimeSource.TickChildren();
    g_SDTimeSourceParent.TickChildren();
    g_GameTimeSource.Tick(gameDelta);
    g_GameTimeSource.TickChildren();
    g_GlobalTimeSource.CheckChildren();
    g_SDTimeSourceParent.CheckChildren();
    g_GameTimeSource.CheckChildren();
}

void TimeSources_Clear()
{
    for (CTimeSource* root : {&g_GlobalTimeSource, static_cast<CTimeSource*>(&g_GameTimeSource), &g_SDTimeSourceParent})
        root->Destroy(root);
}

namespace {
int CountBelow(const CTimeSource& source)
{
    int n = 0;
    // Counts the descendants only, so the three roots are not part of CountTimeSources.
    for (const CTimeSource* child : source.GetChildren()) n += 1 + CountBelow(*child);
    return n;
}
}  // namespace

int CountTimeSources()
{
    return CountBelow(g_GlobalTimeSource) + CountBelow(g_GameTimeSource) + CountBelow(g_SDTimeSourceParent);
}
