// Worker threads started through the framework.
#include <atomic>
#include <system_error>
#include <thread>

#include "framework/afxwin.h"

namespace {
std::atomic<int> g_running{0};
}  // namespace

int AfxRunningThreads() { return g_running; }

CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int, UINT, DWORD, LPSECURITY_ATTRIBUTES)
{
    // Normal priority, default stack, running at once: what std::thread gives.
    auto* thread = new CWinThread(proc, param);
    ++g_running;
    try {
        std::thread([thread] {
            thread->m_pfnThreadProc(thread->m_pThreadParams);
            delete thread;
            --g_running;
        }).detach();
    } catch (const std::system_error&) {
        delete thread;
        --g_running;
        return nullptr;
    }
    return thread;
}
