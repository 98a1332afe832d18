/*
 * Runs a CThread's function on a POSIX thread. Start marks the thread running before creating it,
 * and ThreadEntry clears the mark when the function returns, handing its result back as the exit
 * value. WaitForExit joins at most once. The stop flag is a request the thread function polls,
 * guarded by the owner's mutex when one is set.
 */
#include "platform/thread.h"

#include <cerrno>
#include <ctime>

#include "platform/mutex.h"

namespace {
void* ThreadEntry(void* argument)
{
    auto* thread = static_cast<CThread*>(argument);
    intptr_t result = thread->m_pFunction(thread);
    thread->m_bRunning.store(false, std::memory_order_release);
    return reinterpret_cast<void*>(result);
}
}  // namespace

bool CThread::Start(CThreadFunc function, void* argument, const char* /*name*/, int /*priority*/)
{
    m_pUserArgs = argument;
    m_pFunction = function;
    // Set before creation so IsRunning is already true when Start returns, even if the thread has
    // not begun.
    m_bRunning.store(true, std::memory_order_release);
    m_CreateError = pthread_create(&m_hThread, nullptr, ThreadEntry, this);
    if (m_CreateError != 0) {
        m_bRunning.store(false, std::memory_order_release);
        m_bJoinable = false;
        return false;
    }
    m_bJoinable = true;
    return true;
}

void CThread::WaitForExit()
{
    if (!m_bJoinable) return;
    pthread_join(m_hThread, nullptr);
    m_bJoinable = false;
}

void CThread::Sleep(int ms)
{
    if (ms <= 0) return;
    // For example, 1500 ms becomes 1 s and 500000000 ns; an interrupted sleep resumes with the
    // time left.
    timespec request{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

void CThread::SetStopRequested(bool stop)
{
    if (m_pTermMutex) m_pTermMutex->Lock();
    m_bTerminate.store(stop, std::memory_order_release);
    if (m_pTermMutex) m_pTermMutex->Unlock();
}

bool CThread::IsStopRequested()
{
    if (m_pTermMutex) m_pTermMutex->Lock();
    bool stop = m_bTerminate.load(std::memory_order_acquire);
    if (m_pTermMutex) m_pTermMutex->Unlock();
    return stop;
}
