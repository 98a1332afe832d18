// The job system: worker threads for short background work, a queue of jobs for the main
// thread's idle time, and reference-counted task tokens that order dependent jobs.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

#include "platform/hash_map.h"
#include "platform/job_worker.h"
#include "platform/mutex.h"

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
