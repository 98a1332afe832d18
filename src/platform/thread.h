// POSIX thread with a stop request and a running flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <pthread.h>

class Mutex;
class CThread;

// The thread function: takes the CThread and returns a pointer-sized value.
using CThreadFunc = intptr_t (*)(CThread* thread);

// Owners allocate a CThread zero-filled (or value-initialise it) and set the stop mutex
// themselves; the job system names it "TermMutex".
class CThread {
public:
    // Accepted by Start; not applied on this platform. Job workers pass 1.
    enum ePriority { ePriority_Low = 0, ePriority_Normal = 1, ePriority_High = 2 };

    // Starts a thread with default attributes that calls function(this). Returns true on
    // success; on failure records the error and leaves the thread not running.
    bool Start(CThreadFunc function, void* argument, const char* name, int priority);
    // Joins the thread (nothing when none was started or it was joined already).
    void WaitForExit();
    // Sleeps the calling thread for ms milliseconds.
    static void Sleep(int ms);

    // The stop flag, written and read under the stop mutex (when there is one).
    void SetStopRequested(bool stop);
    bool IsStopRequested();
    bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }

    // Fields in their fixed order.
    pthread_t m_hThread{};
    int32_t m_CreateError = 0;          // last creation error; 0 after a successful start
    std::atomic<bool> m_bTerminate{false};  // stop requested
    std::atomic<bool> m_bRunning{false};    // from Start until the thread function returns
    void* m_pUserArgs = nullptr;
    CThreadFunc m_pFunction = nullptr;
    Mutex* m_pTermMutex = nullptr;      // guards the stop flag
    bool m_bJoinable = false;           // a started thread not yet joined
};
