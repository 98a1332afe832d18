/*
 * Implements each worker's queue: a growable ring of JobTask pointers under m_mutex, with an
 * atomic count that callers can read without locking. AddNewJob appends a job and wakes the
 * thread. ExecuteJob takes the first job whose dependency tokens are all gone and runs it outside
 * the lock. The thread loop repeats Process turns and waits on a condition variable while the
 * queue is empty. RemoveJob and Terminate take jobs out and hand them to cancel functions, and
 * m_currentJob lets HasJobFinished see the job in flight.
 */
#include "platform/job_manager.h"

#include <cstring>
#include <vector>

#include "platform/memory_manager.h"
#include "platform/thread.h"
#include "platform/timing.h"

std::atomic<int64_t> g_CurrJobID{0};

namespace {

// A queue whose every job waits on a token is looked at again after this long: token releases
// do not wake the workers.
constexpr int64_t kIdlePollMicros = 250;

void FreeJob(JobTask* job)
{
    MemoryManager::Free(job->m_pDependencies);
    MemoryManager::Free(job);
}

}  // namespace

bool JobTask::HasUnsatisfiedDependencies(JobManager* manager) const
{
    // A job with no dependency array is always runnable; otherwise it waits while any listed token
    // exists.
    return m_pDependencies != nullptr && manager->CheckTaskTokensExist(m_pDependencies, m_numDependencies);
}

JobWorker::JobWorker(JobManager* manager, int index, bool threaded) : m_index(index), m_pManager(manager)
{
    // Cleared slots for the starting capacity of eight; only a threaded worker gets a CThread, so
    // the main-thread worker has none to start or join.
    m_ppRing = static_cast<JobTask**>(VX_MM_ALLOC(sizeof(JobTask*) * m_capacity, true));
    if (threaded) {
        m_pThread = new CThread();
        m_pThread->m_pTermMutex = new Mutex("TermMutex");
    }
}

JobWorker::~JobWorker()
{
    Terminate();
    if (m_pThread != nullptr) {
        delete m_pThread->m_pTermMutex;
        delete m_pThread;
    }
    MemoryManager::Free(m_ppRing);
}

bool JobWorker::Start()
{
    if (m_pThread == nullptr) return false;
    return m_pThread->Start(&JobWorker::ThreadFunc, this, "Job Worker Thread", CThread::ePriority_Normal);
}

int32_t JobWorker::GetCapacity()
{
    m_mutex.Lock();
    const int32_t capacity = m_capacity;
    m_mutex.Unlock();
    return capacity;
}

int32_t JobWorker::GetMaxQueued()
{
    m_mutex.Lock();
    const int32_t most = m_maxQueued;
    m_mutex.Unlock();
    return most;
}

// Doubles the ring; a wrapped queue has its front part moved behind the old end so that the
// queue stays contiguous in ring order.
void JobWorker::Grow()
{
    const int32_t oldCapacity = m_capacity;
    const int32_t newCapacity = oldCapacity == 0 ? 2 : oldCapacity * 2;
    m_ppRing = static_cast<JobTask**>(VX_MM_REALLOC(m_ppRing, sizeof(JobTask*) * newCapacity));
    m_capacity = newCapacity;
    // Example: capacity 8, head 5, seven jobs in slots 5 to 7 and 0 to 3 (tail 4). The ring
    // becomes 16, slots 0 to 3 move to 8 to 11 and tail becomes 12, so the jobs lie in slots 5 to
    // 11.
    if (m_tail < m_head) {
        std::memmove(m_ppRing + oldCapacity, m_ppRing, sizeof(JobTask*) * m_tail);
        m_tail += oldCapacity;
    }
}

int64_t JobWorker::AddNewJob(JobFunc func, JobFunc cancel, int64_t arg, int32_t releaseToken,
                             const int32_t* dependencies, int32_t numDependencies)
{
    if (func == nullptr) return -1;
    // Before anything is allocated: an unknown token raises a script error.
    if (releaseToken >= 0) m_pManager->AcquireTaskToken(releaseToken);

    auto* job = static_cast<JobTask*>(VX_MM_ALLOC(sizeof(JobTask), true));
    // One counter serves all workers, so an id names a single job across the manager.
    job->m_id = g_CurrJobID.fetch_add(1, std::memory_order_relaxed);
    job->m_pFunc = func;
    job->m_pCancelFunc = cancel;
    job->m_arg = arg;
    job->m_releaseToken = releaseToken >= 0 ? releaseToken : -1;
    if (dependencies != nullptr && numDependencies > 0) {
        job->m_pDependencies = static_cast<int32_t*>(VX_MM_ALLOC(sizeof(int32_t) * numDependencies, false));
        // The list is copied, so the caller's array need not outlive the call.
        std::memcpy(job->m_pDependencies, dependencies, sizeof(int32_t) * numDependencies);
        job->m_numDependencies = numDependencies;
    }
    const int64_t id = job->m_id;

    m_mutex.Lock();
    // Growing while one free slot would remain keeps tail from reaching head, so equal head and
    // tail mean an empty ring.
    if (m_numQueued.load(std::memory_order_relaxed) >= m_capacity - 1) Grow();
    m_ppRing[m_tail] = job;
    m_tail = (m_tail + 1) % m_capacity;
    const int32_t queued = m_numQueued.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (queued > m_maxQueued) m_maxQueued = queued;
    m_mutex.Unlock();
    Wake();
    return id;
}

void JobWorker::Wake()
{
    {
        std::lock_guard<std::mutex> hold(m_wakeLock);
        // Set under the wait lock, so a wake sent before the thread starts waiting is not lost.
        m_wakePending = true;
    }
    m_wake.notify_one();
}

void JobWorker::WaitForWork()
{
    std::unique_lock<std::mutex> hold(m_wakeLock);
    m_wake.wait(hold, [this] {
        return m_wakePending || GetNumTasks() != 0 || (m_pThread != nullptr && m_pThread->IsStopRequested());
    });
    m_wakePending = false;
}

bool JobWorker::ExecuteJob()
{
    if (m_numQueued.load(std::memory_order_acquire) == 0) return true;

    m_mutex.Lock();
    const int32_t queued = m_numQueued.load(std::memory_order_relaxed);
    int32_t slot = -1;
    // The worker's mutex is held while the dependency check takes the manager's; the manager's
    // token methods take no worker lock.
    for (int32_t i = 0, p = m_head; i < queued; ++i, p = (p + 1) % m_capacity) {
        if (!m_ppRing[p]->HasUnsatisfiedDependencies(m_pManager)) {
            slot = p;
            break;
        }
    }
    if (slot < 0) {
        m_mutex.Unlock();
        // False when every job waits; true when another thread emptied the queue between the
        // unlocked check and the lock.
        return queued == 0;
    }
    JobTask* job = m_ppRing[slot];
    // The head job moves into the chosen slot, so skipped jobs can change order: with A and B
    // blocked ahead of runnable C, C runs and the queue becomes B, A.
    if (slot != m_head) m_ppRing[slot] = m_ppRing[m_head];
    m_ppRing[m_head] = nullptr;
    m_head = (m_head + 1) % m_capacity;
    m_numQueued.fetch_sub(1, std::memory_order_acq_rel);
    // Marked running before the queue is unlocked, so HasJobFinished never sees a gap.
    m_currentJob.store(job->m_id, std::memory_order_release);
    m_mutex.Unlock();

    // Runs unlocked, so the job may queue more work; its release token is dropped before
    // m_currentJob is cleared.
    job->m_pFunc(job->m_arg);
    if (job->m_releaseToken >= 0) m_pManager->ReleaseTaskToken(job->m_releaseToken);
    m_currentJob.store(-1, std::memory_order_release);
    FreeJob(job);
    return true;
}

void JobWorker::Process()
{
    if (m_pThread != nullptr && m_pThread->IsStopRequested()) return;
    if (GetNumTasks() != 0) {
        m_state.store(eState_Running, std::memory_order_release);
        if (ExecuteJob()) return;
        // Every queued job waits on a token, so the worker polls again after the idle interval.
        Timing_Sleep(kIdlePollMicros, false);
        return;
    }
    m_state.store(eState_Idle, std::memory_order_release);
    // An idle worker thread sleeps until work comes rather than polling: a polling thread takes
    // cores from the ones that draw.
    if (m_pThread != nullptr) WaitForWork();
    else Timing_Sleep(kIdlePollMicros, false);
}

intptr_t JobWorker::ThreadFunc(CThread* thread)
{
    auto* worker = static_cast<JobWorker*>(thread->m_pUserArgs);
    while (!thread->IsStopRequested()) worker->Process();
    return 0;
}

bool JobWorker::RemoveJob(int64_t id)
{
    JobTask* removed = nullptr;
    m_mutex.Lock();
    const int32_t queued = m_numQueued.load(std::memory_order_relaxed);
    for (int32_t i = 0, p = m_head; i < queued; ++i, p = (p + 1) % m_capacity) {
        if (m_ppRing[p]->m_id != id) continue;
        removed = m_ppRing[p];
        // Later jobs shift one slot forward and keep their order: removing slot 3 of slots 2 to 5
        // moves slots 4 and 5 to 3 and 4 and pulls tail back from 6 to 5. A job already running is
        // no longer queued, so it is not found.
        for (int32_t j = i + 1, q = p; j < queued; ++j) {
            const int32_t next = (q + 1) % m_capacity;
            m_ppRing[q] = m_ppRing[next];
            q = next;
        }
        m_tail = (m_tail + m_capacity - 1) % m_capacity;
        m_ppRing[m_tail] = nullptr;
        m_numQueued.fetch_sub(1, std::memory_order_acq_rel);
        break;
    }
    m_mutex.Unlock();
    if (removed == nullptr) return false;
    // Called with the queue unlocked and consistent: a cancel function may queue jobs itself.
    if (removed->m_pCancelFunc != nullptr) removed->m_pCancelFunc(removed->m_arg);
    FreeJob(removed);
    return true;
}

bool JobWorker::HasJobFinished(int64_t id)
{
    m_mutex.Lock();
    // Finished unless running here or still queued, so ids never issued read as finished.
    bool finished = m_currentJob.load(std::memory_order_acquire) != id;
    const int32_t queued = m_numQueued.load(std::memory_order_relaxed);
    for (int32_t i = 0, p = m_head; finished && i < queued; ++i, p = (p + 1) % m_capacity)
        if (m_ppRing[p]->m_id == id) finished = false;
    m_mutex.Unlock();
    return finished;
}

void JobWorker::Terminate()
{
    m_state.store(eState_Terminated, std::memory_order_release);
    if (m_pThread != nullptr) {
        m_pThread->SetStopRequested(true);
        // Wakes a thread blocked in WaitForWork so it sees the stop request before the join.
        Wake();
        m_pThread->WaitForExit();
    }
    // The queue is emptied first and the jobs handed back afterwards, so that a cancel or job
    // function that queues more work finds a consistent ring.
    std::vector<JobTask*> left;
    m_mutex.Lock();
    const int32_t queued = m_numQueued.load(std::memory_order_relaxed);
    for (int32_t i = 0, p = m_head; i < queued; ++i, p = (p + 1) % m_capacity) {
        left.push_back(m_ppRing[p]);
        m_ppRing[p] = nullptr;
    }
    m_head = m_tail = 0;
    m_numQueued.store(0, std::memory_order_release);
    m_mutex.Unlock();
    // Jobs without a cancel function run their job function here, on the terminating thread.
    for (JobTask* job : left) {
        (job->m_pCancelFunc != nullptr ? job->m_pCancelFunc : job->m_pFunc)(job->m_arg);
        FreeJob(job);
    }
}
