// One queue of background jobs and the thread (or main-thread turn) that runs it.
#pragma once

#include <atomic>
#include <cstdint>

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
};
