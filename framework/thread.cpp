// Worker threads started through the framework.
#include <system_error>
#include <thread>

#include "framework/afxwin.h"

CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int, UINT, DWORD, LPSECURITY_ATTRIBUTES)
{
    // Normal priority, default stack, running at once: what std::thread gives.
    auto* thread = new CWinThread(proc, param);
    try {
        std::thread([thread] {
            thread->m_pfnThreadProc(thread->m_pThreadParams);
            delete thread;
        }).detach();
    } catch (const std::system_error&) {
        delete thread;
        return nullptr;
    }
    return thread;
}
