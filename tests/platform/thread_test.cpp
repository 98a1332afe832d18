// Mutex and CThread.
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <pthread.h>

#include "platform/mutex.h"

using namespace std::chrono_literals;

TEST(Mutex, RecursiveLockLeavesItFreeForOthers)
{
    Mutex mutex("TestMutex");
    EXPECT_TRUE(mutex.Lock());
    // The mutex is recursive, so a second Lock from the owning thread succeeds at once.
    EXPECT_TRUE(mutex.Lock());  // the same thread may lock it again
    mutex.Unlock();
    // Still held once: another thread cannot take it.
    auto blocked = std::async(std::launch::async, [&] {
        mutex.Lock();
        mutex.Unlock();
        return true;
    });
    // A timeout after 100 ms shows the other thread is still blocked.
    EXPECT_EQ(blocked.wait_for(100ms), std::future_status::timeout);
    mutex.Unlock();
    // Releasing the last level lets the waiting thread finish.
    ASSERT_EQ(blocked.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(blocked.get());
}

TEST(Mutex, SystemMutexAndInit)
{
    Mutex* m = CreateSystemMutex("BucketMutex");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->Lock());
    EXPECT_TRUE(m->Lock());
    m->Unlock();
    m->Unlock();
    // The test releases it with an explicit destructor call followed by std::free, not delete.
    m->~Mutex();
    std::free(m);
}

TEST(Mutex, GuardsACounterAcrossThreads)
{
    Mutex mutex("Counter");
    long counter = 0;
    // Each thread takes the lock twice per increment, so the recursive path also guards the
    // counter; three threads give 3 × 20000 = 60000.
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            mutex.Lock();
            mutex.Lock();
            ++counter;
            mutex.Unlock();
            mutex.Unlock();
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
}

namespace {
// Thread function that counts loops until the owner asks it to stop, then returns 42.
intptr_t WaitForStop(CThread* thread)
{
    // m_pUserArgs carries the pointer that was passed to Start.
    auto* loops = static_cast<std::atomic<int>*>(thread->m_pUserArgs);
    while (!thread->IsStopRequested()) {
        loops->fetch_add(1);
        CThread::Sleep(1);
    }
    return 42;
}

// Thread function that marks that it ran and returns at once.
intptr_t ReturnAtOnce(CThread* thread)
{
    static_cast<std::atomic<bool>*>(thread->m_pUserArgs)->store(true);
    return 7;
}
}  // namespace

TEST(CThread, StartStopAndJoin)
{
    Mutex term("TermMutex");
    CThread thread{};
    // The stop mutex is set before Start.
    thread.m_pTermMutex = &term;
    std::atomic<int> loops{0};
    // Start stores the function and the argument and records no creation error on success.
    ASSERT_TRUE(thread.Start(WaitForStop, &loops, "Test thread", CThread::ePriority_Normal));
    EXPECT_EQ(thread.m_CreateError, 0);
    EXPECT_EQ(thread.m_pUserArgs, &loops);
    EXPECT_EQ(thread.m_pFunction, &WaitForStop);
    // Running until the function returns.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (loops.load() < 3 && std::chrono::steady_clock::now() < deadline) CThread::Sleep(1);
    EXPECT_GE(loops.load(), 3);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.IsStopRequested());
    // The owner sets the stop flag under the stop mutex.
    term.Lock();
    thread.SetStopRequested(true);
    EXPECT_TRUE(thread.IsStopRequested());  // recursive: readable while the owner holds it
    term.Unlock();
    // Joins the thread; after that IsRunning answers false.
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
    thread.WaitForExit();  // a second join does nothing
}

TEST(CThread, NotRunningOnceTheFunctionReturned)
{
    CThread* thread = new CThread();
    std::atomic<bool> ran{false};
    ASSERT_TRUE(thread->Start(ReturnAtOnce, &ran, "Quick", 1));
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (thread->IsRunning() && std::chrono::steady_clock::now() < deadline) CThread::Sleep(1);
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_TRUE(ran.load());
    thread->WaitForExit();
    delete thread;
}

TEST(CThread, StopFlagWithoutMutex)
{
    // m_pTermMutex stays null here, and the stop flag works without it.
    CThread thread{};
    std::atomic<int> loops{0};
    ASSERT_TRUE(thread.Start(WaitForStop, &loops, "No mutex", 0));
    thread.SetStopRequested(true);
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
}

TEST(CThread, FailedStartLeavesItNotRunning)
{
    // Default attributes with an impossible stack make thread creation fail.
    pthread_attr_t saved;
    // Keeps the current process-wide defaults so they can be put back.
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    // A 1 << 46 byte stack is one no thread creation can provide.
    ASSERT_EQ(pthread_attr_setstacksize(&huge, size_t{1} << 46), 0);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    CThread thread{};
    std::atomic<bool> ran{false};
    bool started = thread.Start(ReturnAtOnce, &ran, "Never", 1);
    // Restored right after Start so later threads get normal stacks.
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);
    // Joins if Start succeeded after all, so no thread outlives the test.
    if (started) thread.WaitForExit();
    EXPECT_FALSE(started);
    // The creation error code is kept and is non-zero.
    EXPECT_NE(thread.m_CreateError, 0);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(ran.load());
    thread.WaitForExit();  // nothing to join
}

TEST(CThread, SleepWaitsAtLeastTheTime)
{
    auto start = std::chrono::steady_clock::now();
    CThread::Sleep(16);
    // Sleep's argument is compared with milliseconds: 16 must take at least 16 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 16ms);
    // A zero sleep must return.
    CThread::Sleep(0);
}
