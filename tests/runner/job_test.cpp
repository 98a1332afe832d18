// The job system: worker choice, queue order, ring growth, task tokens, main-thread jobs and
// stopping the workers.
#include "platform/job_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/script_error.h"

namespace {

using namespace std::chrono_literals;

// What the jobs of one test did: the arguments they ran and were cancelled with, in order.
struct Log {
    // Guards order and cancelled, which worker threads append to.
    std::mutex mutex;
    std::vector<int> order;
    std::vector<int> cancelled;
    // Counted outside the lock so that waiting loops can poll it without taking the mutex.
    std::atomic<int> ran{0};
};
// Set by SetUp and cleared by TearDown after Terminate, so every job of a test logs into that
// test's Log.
Log* g_log = nullptr;

// Appends under the lock, so order is the order in which jobs actually ran across threads.
void RunJob(int64_t arg)
{
    std::lock_guard lock(g_log->mutex);
    g_log->order.push_back(static_cast<int>(arg));
    g_log->ran.fetch_add(1);
}

void CancelJob(int64_t arg)
{
    std::lock_guard lock(g_log->mutex);
    g_log->cancelled.push_back(static_cast<int>(arg));
}

// A cancel function that queues a follow-up job on the same worker.
JobWorker* g_requeueOn = nullptr;
// Logs the cancel, then queues arg + 100 on g_requeueOn, which the test must set first. Removing
// job 1 therefore queues 101.
void RequeueJob(int64_t arg)
{
    CancelJob(arg);
    g_requeueOn->AddNewJob(RunJob, nullptr, arg + 100, -1, nullptr, 0);
}

// g_blocking tells the test that the blocking job has started, and g_release lets that job finish.
std::atomic<bool> g_release{false};
std::atomic<bool> g_blocking{false};
// Spins until released, keeping its worker busy so that later jobs stay queued.
void Block(int64_t arg)
{
    g_blocking = true;
    while (!g_release) std::this_thread::sleep_for(100us);
    RunJob(arg);
}

// Polls up to 20000 times at 100 µs each, about two seconds, and then returns the final check.
template <typename F> bool WaitFor(F&& done)
{
    for (int i = 0; i < 20000 && !done(); ++i) std::this_thread::sleep_for(100us);
    return done();
}

class Jobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log = &log;
        g_release = false;
        g_blocking = false;
    }
    // Releasing first lets a blocked job finish, so that Terminate can join the workers.
    void TearDown() override
    {
        g_release = true;
        manager.Terminate();
        g_log = nullptr;
    }
    Log log;
    JobManager manager;
};

// Hardware threads minus two, floored at one: 4 gives 2, 8 gives 6, and 0 to 3 give 1.
TEST(JobWorkerCount, TwoFewerThanTheHardwareThreadsAtLeastOne)
{
    const int expected[][2] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 6}};
    for (const auto& e : expected) EXPECT_EQ(JobManager::WorkerCountFor(e[0]), e[1]) << e[0];
}

TEST_F(Jobs, IdsRiseByOneAcrossWorkersAndNullIsRefused)
{
    // Ids come from one counter on the manager, whether a job goes to a worker or to the main
    // thread (last argument true).
    manager.Init(3);
    const int64_t first = manager.AddNewJob(RunJob, nullptr, 1, -1, nullptr, 0, false);
    EXPECT_EQ(manager.AddNewJob(RunJob, nullptr, 2, -1, nullptr, 0, true), first + 1);
    EXPECT_EQ(manager.AddNewJob(RunJob, nullptr, 3, -1, nullptr, 0, false), first + 2);
    // A null run function is refused with -1 and isn't queued, so the count stays at three.
    EXPECT_EQ(manager.AddNewJob(nullptr, CancelJob, 4, -1, nullptr, 0, false), -1);
    EXPECT_EQ(manager.GetNumTasks(), 3);
}

// Unstarted workers keep what they are given, so the choice can be read off their queues.
TEST_F(Jobs, PicksAnEmptyWorkerElseTheLeastBusyFirstProbed)
{
    manager.Init(3);
    for (int i = 0; i < 3; ++i) manager.AddNewJob(RunJob, nullptr, i, -1, nullptr, 0, false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(manager.GetWorker(i)->GetNumTasks(), 1) << i;
    manager.GetWorker(0)->AddNewJob(RunJob, nullptr, 9, -1, nullptr, 0);
    manager.GetWorker(2)->AddNewJob(RunJob, nullptr, 9, -1, nullptr, 0);
    // Workers 0 and 2 now hold two jobs and worker 1 holds one, so job 10 goes to worker 1.
    manager.AddNewJob(RunJob, nullptr, 10, -1, nullptr, 0, false);
    EXPECT_EQ(manager.GetWorker(1)->GetNumTasks(), 2);
    manager.AddNewJob(RunJob, nullptr, 11, -1, nullptr, 0, false);  // all at 2: the first wins
    EXPECT_EQ(manager.GetWorker(0)->GetNumTasks(), 3);
    // GetWorker(-1) is the main-thread worker, which jobs with the last argument false never reach
    // while workers exist.
    EXPECT_EQ(manager.GetWorker(-1)->GetNumTasks(), 0);

    JobManager none;
    // With no workers, every job falls to the main-thread worker.
    none.Init(0);
    none.AddNewJob(RunJob, nullptr, 1, -1, nullptr, 0, false);
    EXPECT_EQ(none.GetWorker(-1)->GetNumTasks(), 1);
}

// The ring doubles when the eighth job arrives and keeps queue order even when it had wrapped.
TEST_F(Jobs, RingGrowsAndKeepsOrderAcrossAWrap)
{
    manager.Init(0);
    JobWorker* worker = manager.GetWorker(-1);
    for (int i = 0; i < 5; ++i) worker->AddNewJob(RunJob, nullptr, i, -1, nullptr, 0);
    // Five runs empty the ring but leave head and tail at slot 5 of 8.
    for (int i = 0; i < 5; ++i) worker->ExecuteJob();  // head and tail now at 5
    // Seven jobs fill slots 5 to 7 and 0 to 3, leaving one slot of the eight free.
    for (int i = 0; i < 7; ++i) worker->AddNewJob(RunJob, nullptr, 100 + i, -1, nullptr, 0);  // wraps
    EXPECT_EQ(worker->GetCapacity(), 8);
    worker->AddNewJob(RunJob, nullptr, 107, -1, nullptr, 0);
    EXPECT_EQ(worker->GetCapacity(), 16);
    worker->AddNewJob(RunJob, nullptr, 108, -1, nullptr, 0);
    // Nine jobs queued at once is the high-water mark.
    EXPECT_EQ(worker->GetMaxQueued(), 9);
    log.order.clear();
    while (worker->GetNumTasks() > 0) ASSERT_TRUE(worker->ExecuteJob());
    // Order survives the copy into the larger ring despite the wrap.
    EXPECT_EQ(log.order, (std::vector<int>{100, 101, 102, 103, 104, 105, 106, 107, 108}));
}

// A completion job waits for every holder of its token; later runnable jobs pass it meanwhile.
TEST_F(Jobs, CompletionJobWaitsForItsToken)
{
    manager.Init(0);
    JobWorker* worker = manager.GetWorker(-1);
    const int32_t token = manager.GenTaskToken();
    const int32_t deps[] = {token};
    // Job 99 depends on the token. Jobs 1 and 2 each hold a reference to it, taken when they are
    // queued and released when they finish.
    worker->AddNewJob(RunJob, nullptr, 99, -1, deps, 1);        // completion
    worker->AddNewJob(RunJob, nullptr, 1, token, nullptr, 0);   // decode 1
    worker->AddNewJob(RunJob, nullptr, 2, token, nullptr, 0);   // decode 2
    // After this release, the two decode jobs are the token's only holders.
    manager.ReleaseTaskToken(token);                          // the generator's reference
    // Job 99 is blocked, so this run passes it and runs job 1, leaving one holder.
    EXPECT_TRUE(worker->ExecuteJob());
    EXPECT_TRUE(manager.CheckTaskTokenExists(token));
    EXPECT_TRUE(worker->ExecuteJob());
    // Once job 2 has run, the token is gone and job 99 may run.
    EXPECT_FALSE(manager.CheckTaskTokenExists(token));
    EXPECT_TRUE(worker->ExecuteJob());
    EXPECT_EQ(log.order, (std::vector<int>{1, 2, 99}));

    // Blocked with nothing else queued: not run, reported as such.
    const int32_t held = manager.GenTaskToken();
    const int32_t heldDeps[] = {held};
    worker->AddNewJob(RunJob, nullptr, 5, -1, heldDeps, 1);
    // Returns false when the only queued job is blocked; the job stays queued.
    EXPECT_FALSE(worker->ExecuteJob());
    manager.ReleaseTaskToken(held);
    EXPECT_TRUE(worker->ExecuteJob());
    EXPECT_EQ(log.order.back(), 5);
}

TEST_F(Jobs, TokensCountReferencesAndMisuseIsAScriptError)
{
    manager.Init(0);
    // A null list counts as no token existing.
    EXPECT_FALSE(manager.CheckTaskTokensExist(nullptr, 3));
    const int32_t a = manager.GenTaskToken();
    const int32_t b = manager.GenTaskToken();
    EXPECT_EQ(b, a + 1);
    const int32_t list[] = {1000, b};
    EXPECT_TRUE(manager.CheckTaskTokensExist(list, 2));
    // A count of zero gives false whatever the list holds.
    EXPECT_FALSE(manager.CheckTaskTokensExist(list, 0));
    // Acquire adds a reference, so the first release leaves the token alive and the second removes
    // it.
    manager.AcquireTaskToken(a);
    manager.ReleaseTaskToken(a);
    EXPECT_TRUE(manager.CheckTaskTokenExists(a));
    manager.ReleaseTaskToken(a);
    EXPECT_FALSE(manager.CheckTaskTokenExists(a));
    // Releasing a removed token is reported as a script error naming its number.
    EXPECT_EQ(testsupport::ErrorOf([&] { manager.ReleaseTaskToken(a); }),
              "JobManager::ReleaseTaskToken() - token " + std::to_string(a) + " doesn't exist\n");
    EXPECT_EQ(testsupport::ErrorOf([&] { manager.AcquireTaskToken(777); }),
              "JobManager::AcquireTaskToken() - token 777 doesn't exist\n");
    // Queuing a job that would release a missing token raises before anything is queued.
    EXPECT_EQ(testsupport::ErrorOf([&] { manager.AddNewJob(RunJob, nullptr, 1, 778, nullptr, 0, true); }),
              "JobManager::AcquireTaskToken() - token 778 doesn't exist\n");
    // Nothing was queued, and b is untouched.
    EXPECT_EQ(manager.GetNumTasks(), 0);
    EXPECT_TRUE(manager.CheckTaskTokenExists(b));
}

TEST_F(Jobs, MainThreadJobsRunOnlyInProcess)
{
    manager.Init(0);
    // Process returns the budget it has left. With nothing to run, the whole 5000 comes back, and
    // a negative budget gives 0.
    EXPECT_EQ(manager.Process(5000), 5000);
    EXPECT_EQ(manager.Process(-3), 0);
    manager.AddNewJob(RunJob, nullptr, 1, -1, nullptr, 0, true);
    manager.AddNewJob(RunJob, nullptr, 2, -1, nullptr, 0, true);
    // A zero budget still runs one main-thread job and then stops.
    EXPECT_EQ(manager.Process(0), 0);
    EXPECT_EQ(log.order, std::vector<int>{1});
    // A large budget drains the rest.
    manager.Process(1000000);
    EXPECT_EQ(log.order, (std::vector<int>{1, 2}));
}

TEST_F(Jobs, FinishedAndRemovedJobs)
{
    manager.Init(1);
    // One worker, held by job 1 once started, keeps jobs 2 and 3 queued.
    const int64_t blocking = manager.AddNewJob(Block, nullptr, 1, -1, nullptr, 0, false);
    manager.Start();
    ASSERT_TRUE(WaitFor([] { return g_blocking.load(); }));
    const int64_t queued = manager.AddNewJob(RunJob, CancelJob, 2, -1, nullptr, 0, false);
    const int64_t dropped = manager.AddNewJob(RunJob, CancelJob, 3, -1, nullptr, 0, false);
    EXPECT_FALSE(manager.HasJobFinished(blocking));  // running
    EXPECT_FALSE(manager.HasJobFinished(queued));
    // An id beyond any issued counts as finished.
    EXPECT_TRUE(manager.HasJobFinished(dropped + 1000));  // never issued
    // A running job can't be removed. A queued one can, and its cancel function runs with its
    // argument.
    EXPECT_FALSE(manager.RemoveJob(blocking));
    EXPECT_TRUE(manager.RemoveJob(dropped));
    EXPECT_EQ(log.cancelled, std::vector<int>{3});
    g_release = true;
    ASSERT_TRUE(WaitFor([&] { return manager.HasJobFinished(queued); }));
    EXPECT_TRUE(manager.HasJobFinished(blocking));
    // A job that has already run can't be removed either.
    EXPECT_FALSE(manager.RemoveJob(queued));
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.order, (std::vector<int>{1, 2}));
}

// Cancel functions may queue work: the queue they see is already consistent.
TEST_F(Jobs, CancelFunctionsMayQueueJobs)
{
    manager.Init(0);
    JobWorker* worker = manager.GetWorker(-1);
    g_requeueOn = worker;
    const int64_t first = worker->AddNewJob(RunJob, RequeueJob, 1, -1, nullptr, 0);
    worker->AddNewJob(RunJob, nullptr, 2, -1, nullptr, 0);
    // Removing job 1 calls RequeueJob, which queues job 101 behind job 2.
    EXPECT_TRUE(worker->RemoveJob(first));
    while (worker->GetNumTasks() > 0) worker->ExecuteJob();
    EXPECT_EQ(log.order, (std::vector<int>{2, 101}));

    worker->AddNewJob(RunJob, RequeueJob, 3, -1, nullptr, 0);
    // Terminate hands job 3 to its cancel function, which queues job 103.
    worker->Terminate();
    EXPECT_EQ(log.cancelled, (std::vector<int>{1, 3}));
    EXPECT_EQ(worker->GetNumTasks(), 1);  // the follow-up waits; the destructor hands it back
    // The second Terminate finds job 103, which has no cancel function, and runs it.
    worker->Terminate();
    EXPECT_EQ(log.order.back(), 103);
    g_requeueOn = nullptr;
}

// Many producers against running workers; every job runs once and a completion job runs last.
TEST_F(Jobs, ThreadedWorkersRunEveryJobOnce)
{
    // Four started workers race with three producer threads.
    manager.Init(4);
    manager.Start();
    const int32_t token = manager.GenTaskToken();
    constexpr int kPerProducer = 200;
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p)
        producers.emplace_back([&, p] {
            // Each job holds a reference to the token, and the generator's reference keeps it
            // alive even if every job finishes early.
            for (int i = 0; i < kPerProducer; ++i) manager.AddNewJob(RunJob, nullptr, p * 1000 + i, token, nullptr, 0, false);
        });
    for (auto& t : producers) t.join();
    const int32_t deps[] = {token};
    // Queued after all producers have finished, with -1 marking it in the log.
    manager.AddNewJob(RunJob, nullptr, -1, -1, deps, 1, false);
    // Dropping the generator's reference here leaves only the 600 jobs holding the token, so the
    // completion job runs after the last of them.
    manager.ReleaseTaskToken(token);
    ASSERT_TRUE(WaitFor([&] { return log.ran.load() == 3 * kPerProducer + 1; }));
    ASSERT_TRUE(WaitFor([&] { return manager.GetNumTasks() == 0; }));
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.order.back(), -1);
    std::vector<int> sorted(log.order.begin(), log.order.end() - 1);
    std::sort(sorted.begin(), sorted.end());
    // No duplicates among the 600 runs means no job ran twice.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

// Stopping joins the threads; jobs still queued go to their cancel function, else run.
TEST_F(Jobs, TerminateJoinsAndHandsBackQueuedJobs)
{
    manager.Init(1);
    manager.AddNewJob(Block, nullptr, 1, -1, nullptr, 0, false);
    manager.Start();
    ASSERT_TRUE(WaitFor([] { return g_blocking.load(); }));
    manager.AddNewJob(RunJob, CancelJob, 2, -1, nullptr, 0, false);
    manager.AddNewJob(RunJob, nullptr, 3, -1, nullptr, 0, false);
    // Job 4 goes to the main-thread worker, which no thread runs, so only Terminate can deal with
    // it.
    manager.AddNewJob(RunJob, CancelJob, 4, -1, nullptr, 0, true);
    // Releases the blocked job after Terminate has started waiting to join.
    std::thread releaser([] {
        std::this_thread::sleep_for(20ms);
        g_release = true;
    });
    manager.Terminate();
    releaser.join();
    EXPECT_EQ(manager.GetWorker(0)->GetState(), JobWorker::eState_Terminated);
    EXPECT_FALSE(manager.GetWorker(0) == nullptr);
    EXPECT_EQ(manager.GetNumTasks(), 0);
    // Jobs 2 and 4 have cancel functions and are cancelled; job 3 has none, so it runs after job
    // 1.
    EXPECT_EQ(log.cancelled, (std::vector<int>{2, 4}));
    EXPECT_EQ(log.order, (std::vector<int>{1, 3}));
}

}  // namespace
