// The job system: worker threads for short background work, a queue of jobs for the main
// thread's idle time, and reference-counted task tokens that order dependent jobs.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

#include "platform/hash_map.h"
#include "platform/mutex.h"

class CThread;
class JobManager;

using JobFunc = void (*)(int64_t argument);

// Ids of queued jobs, across every worker; the first job gets 0.
extern std::atomic<int64_t> g_CurrJobID;

struct JobTask {
    int64_t m_id = -1;
    JobFunc m_pFunc = nullptr;
    JobFunc m_pCancelFunc = nullptr;
    int64_t m_arg = 0;
    int32_t m_releaseToken = -1;      // -1: none
    int32_t* m_pDependencies = nullptr;  // owned
    int32_t m_numDependencies = 0;

    // The job lists tokens of which at least one still exists.
    bool HasUnsatisfiedDependencies(JobManager* manager) const;
};

// One queue of background jobs and the thread (or main-thread turn) that runs it.
class JobWorker {
public:
    enum { eState_Running = 1, eState_Idle = 2, eState_Terminated = 3 };

    // index: 0 ... n - 1 for a threaded worker, -1 for the main-thread worker.
    JobWorker(JobManager* manager, int index, bool threaded);
    ~JobWorker();
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    // Starts the worker's thread, when it has one.
    bool Start();
    // Queues a job; its id, or -1 for a null job function. A token to release (0 or more) is
    // acquired now and released when the job has run.
    int64_t AddNewJob(JobFunc func, JobFunc cancel, int64_t arg, int32_t releaseToken,
                      const int32_t* dependencies, int32_t numDependencies);
    // Runs the first runnable job in queue order. True when one ran or nothing was queued; false
    // when every queued job waits on a token.
    bool ExecuteJob();
    // One turn of the thread loop, for a caller that drives the worker itself.
    void Process();
    // Removes a queued job and calls its cancel function; false when it is not queued.
    bool RemoveJob(int64_t id);
    bool HasJobFinished(int64_t id);
    int32_t GetNumTasks() const { return m_numQueued.load(std::memory_order_acquire); }
    int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
    int32_t GetCapacity();
    int32_t GetMaxQueued();
    // Stops and joins the thread, then hands every queued job to its cancel function (its job
    // function when it has none).
    void Terminate();

    // The thread's loop; returns 0 once the worker is told to stop.
    static intptr_t ThreadFunc(CThread* thread);

private:
    void Grow();
    // Wakes the thread from its wait for work.
    void Wake();
    // Blocks the thread until a job is queued or it is told to stop.
    void WaitForWork();

    CThread* m_pThread = nullptr;
    JobTask** m_ppRing = nullptr;
    int32_t m_head = 0;
    int32_t m_tail = 0;
    std::atomic<int32_t> m_numQueued{0};
    int32_t m_capacity = 8;
    int32_t m_maxQueued = 0;
    int32_t m_index;
    std::atomic<int32_t> m_state{eState_Running};
    std::atomic<int64_t> m_currentJob{-1};
    Mutex m_mutex{"JobWorker"};
    JobManager* m_pManager;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_wakePending = false;
};

class JobManager {
public:
    JobManager();
    // Stops and joins any workers still running.
    ~JobManager();
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // Threaded workers for a machine with that many hardware threads: two fewer, at least one.
    static int WorkerCountFor(int hardwareThreads);

    // Creates the workers (WorkerCountFor the machine, or the given count when 0 or more) and the
    // main-thread worker. The calling thread counts as the main thread.
    void Init(int workerCount = -1);
    // Starts the workers' threads.
    void Start();
    // Queues a job on the least busy of up to 8 workers, or on the main-thread worker; its id,
    // or -1 for a null job function.
    int64_t AddNewJob(JobFunc func, JobFunc cancel, int64_t arg, int32_t releaseToken,
                      const int32_t* dependencies, int32_t numDependencies, bool onMainThread);
    bool RemoveJob(int64_t id);
    // False while the job is queued or running; true afterwards and for ids never issued.
    bool HasJobFinished(int64_t id);
    int32_t GetNumTasks();
    // Runs main-thread jobs for up to budget microseconds (at least one attempt); the time left.
    int64_t Process(int64_t budget);
    // Stops and joins every worker thread; queued jobs are cancelled. Shutdown calls it.
    void Terminate();

    int32_t GenTaskToken();
    void AcquireTaskToken(int32_t token);
    void ReleaseTaskToken(int32_t token);
    bool CheckTaskTokenExists(int32_t token);
    bool CheckTaskTokensExist(const int32_t* tokens, int32_t count);

    int32_t GetNumWorkers() const { return m_numWorkers; }
    JobWorker* GetWorker(int index) { return index < 0 ? m_pMainWorker : m_ppWorkers[index]; }

private:
    void DestroyWorkers();
    // Token misuse is a script error on the main thread; a worker thread cannot raise one, so
    // there it goes to the console.
    void TokenError(const char* format, int32_t token, int32_t count);

    JobWorker** m_ppWorkers = nullptr;
    int32_t m_numWorkers = 0;
    JobWorker* m_pMainWorker = nullptr;
    std::atomic<int32_t> m_nextToken{0};
    CHashMap<int, int, 7> m_tokens;
    Mutex m_mutex{"JobManager"};
    pthread_t m_mainThread{};
};

// The runner's job manager, made by start-up.
extern JobManager* g_pJobMan;
