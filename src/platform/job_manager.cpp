/*
 * Spreads jobs over threaded JobWorker queues plus one main-thread queue, and keeps the
 * reference-counted task tokens that let a job wait on others. Init builds the workers and resets
 * the tokens, and Start launches the worker threads. AddNewJob picks a queue, and the main thread
 * drains its own queue through Process within a time budget. RemoveJob, HasJobFinished and
 * GetNumTasks ask every worker in turn. Token counts live in a hash map under m_mutex, which
 * workers query before running a job.
 */
#include "platform/job_manager.h"

#include <algorithm>
#include <climits>
#include <random>
#include <thread>

#include "platform/console.h"
#include "platform/timing.h"
#include "platform/error_raise.h"

JobManager* g_pJobMan = nullptr;

namespace {

constexpr int kMaxProbes = 8;

int RandomIndex(int n)
{
    // Seeded once per thread, so probing threads share no engine state; n must be positive, which
    // holds because the caller uses it only with more than eight workers.
    thread_local std::minstd_rand engine{std::random_device{}()};
    return static_cast<int>(engine() % static_cast<unsigned>(n));
}

}  // namespace

JobManager::JobManager() = default;

JobManager::~JobManager()
{
    DestroyWorkers();
}

int JobManager::WorkerCountFor(int hardwareThreads)
{
    // Example: 8 hardware threads give 6 workers; 2, or a reported 0, give 1.
    return std::max(hardwareThreads - 2, 1);
}

void JobManager::DestroyWorkers()
{
    // Threads are joined and queued jobs cancelled before any worker is deleted.
    Terminate();
    for (int i = 0; i < m_numWorkers; ++i) delete m_ppWorkers[i];
    delete[] m_ppWorkers;
    delete m_pMainWorker;
    m_ppWorkers = nullptr;
    m_numWorkers = 0;
    m_pMainWorker = nullptr;
}

void JobManager::Init(int workerCount)
{
    DestroyWorkers();
    m_mainThread = pthread_self();
    m_numWorkers = workerCount >= 0 ? workerCount
                                    : WorkerCountFor(static_cast<int>(std::thread::hardware_concurrency()));
    m_ppWorkers = new JobWorker*[m_numWorkers > 0 ? m_numWorkers : 1];
    for (int i = 0; i < m_numWorkers; ++i) m_ppWorkers[i] = new JobWorker(this, i, true);
    m_pMainWorker = new JobWorker(this, -1, false);
    m_nextToken.store(0, std::memory_order_relaxed);
    m_mutex.Lock();
    m_tokens.Clear();
    m_mutex.Unlock();
}

void JobManager::Start()
{
    for (int i = 0; i < m_numWorkers; ++i) m_ppWorkers[i]->Start();
}

int64_t JobManager::AddNewJob(JobFunc func, JobFunc cancel, int64_t arg, int32_t releaseToken,
                              const int32_t* dependencies, int32_t numDependencies, bool onMainThread)
{
    if (func == nullptr) return -1;
    JobWorker* chosen = m_pMainWorker;
    if (m_numWorkers > 0 && !onMainThread) {
        const int probes = std::min(m_numWorkers, kMaxProbes);
        int32_t fewest = INT32_MAX;
        for (int i = 0; i < probes; ++i) {
            // Up to eight workers are probed in order; with more, eight random indices are drawn,
            // which may repeat. An empty queue ends the search; otherwise the first probe with the
            // fewest jobs wins, so counts 3, 1, 1 pick the second. Counts are read without the
            // workers' locks, so the choice is approximate.
            JobWorker* worker = m_ppWorkers[m_numWorkers <= kMaxProbes ? i : RandomIndex(m_numWorkers)];
            const int32_t queued = worker->GetNumTasks();
            if (queued == 0) {
                chosen = worker;
                break;
            }
            if (queued < fewest) {
                fewest = queued;
                chosen = worker;
            }
        }
    }
    return chosen->AddNewJob(func, cancel, arg, releaseToken, dependencies, numDependencies);
}

bool JobManager::RemoveJob(int64_t id)
{
    for (int i = 0; i < m_numWorkers; ++i)
        if (m_ppWorkers[i]->RemoveJob(id)) return true;
    return m_pMainWorker != nullptr && m_pMainWorker->RemoveJob(id);
}

bool JobManager::HasJobFinished(int64_t id)
{
    for (int i = 0; i < m_numWorkers; ++i)
        if (!m_ppWorkers[i]->HasJobFinished(id)) return false;
    return m_pMainWorker == nullptr || m_pMainWorker->HasJobFinished(id);
}

int32_t JobManager::GetNumTasks()
{
    int32_t total = m_pMainWorker != nullptr ? m_pMainWorker->GetNumTasks() : 0;
    for (int i = 0; i < m_numWorkers; ++i) total += m_ppWorkers[i]->GetNumTasks();
    return total;
}

int64_t JobManager::Process(int64_t budget)
{
    if (m_pMainWorker == nullptr || m_pMainWorker->GetNumTasks() == 0) return std::max<int64_t>(budget, 0);
    const int64_t deadline = Timing_Time() + budget;
    // Runs at least one job even for a zero or negative budget. When every queued job waits on a
    // token, nothing runs and the loop polls until the deadline. Example: budget 1000 with
    // 400-unit jobs stops after the third, at 1200, and returns 0.
    while (m_pMainWorker->GetNumTasks() != 0) {
        m_pMainWorker->ExecuteJob();
        if (Timing_Time() >= deadline) break;
    }
    return std::max<int64_t>(deadline - Timing_Time(), 0);
}

void JobManager::Terminate()
{
    for (int i = 0; i < m_numWorkers; ++i) m_ppWorkers[i]->Terminate();
    if (m_pMainWorker != nullptr) m_pMainWorker->Terminate();
}

void JobManager::TokenError(const char* format, int32_t token, int32_t count)
{
    if (pthread_equal(pthread_self(), m_mainThread)) {
        VXError(format, token, count);
    } else {
        dbg_csol->Output(format, token, count);
    }
}

int32_t JobManager::GenTaskToken()
{
    m_mutex.Lock();
    int32_t token = m_nextToken.load(std::memory_order_relaxed);
    // Wraps from INT32_MAX to 0; the new token starts with a count of one.
    m_nextToken.store(token == INT32_MAX ? 0 : token + 1, std::memory_order_relaxed);
    m_tokens.Insert(token, 1);
    m_mutex.Unlock();
    return token;
}

void JobManager::AcquireTaskToken(int32_t token)
{
    m_mutex.Lock();
    const int p = m_tokens.FindPositionCheckKey(token);
    if (p >= 0) ++m_tokens.m_elements[p].v;
    m_mutex.Unlock();
    // Reported after unlocking, so the error path never runs with the token mutex held.
    if (p < 0) TokenError("JobManager::AcquireTaskToken() - token %d doesn't exist\n", token, 0);
}

void JobManager::ReleaseTaskToken(int32_t token)
{
    m_mutex.Lock();
    const int p = m_tokens.FindPositionCheckKey(token);
    int count = p >= 0 ? m_tokens.m_elements[p].v : 0;
    // Example: a new token (count 1) acquired for one job becomes 2; that job's release leaves 1,
    // and the owner's release deletes it, after which jobs listing it become runnable.
    if (p >= 0 && count == 1) {
        m_tokens.CommonDelete(p);
    } else if (count > 1) {
        --m_tokens.m_elements[p].v;
    }
    m_mutex.Unlock();
    if (p < 0) {
        TokenError("JobManager::ReleaseTaskToken() - token %d doesn't exist\n", token, 0);
    } else if (count < 1) {
        TokenError("JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an acquire?\n",
                   token, count);
    }
}

bool JobManager::CheckTaskTokenExists(int32_t token)
{
    m_mutex.Lock();
    const bool exists = m_tokens.FindPositionCheckKey(token) >= 0;
    m_mutex.Unlock();
    return exists;
}

bool JobManager::CheckTaskTokensExist(const int32_t* tokens, int32_t count)
{
    if (tokens == nullptr || count <= 0) return false;
    m_mutex.Lock();
    bool any = false;
    // Stops at the first listed token that still exists; a null or empty list counts as none
    // existing.
    for (int32_t i = 0; i < count && !any; ++i) any = m_tokens.FindPositionCheckKey(tokens[i]) >= 0;
    m_mutex.Unlock();
    return any;
}
