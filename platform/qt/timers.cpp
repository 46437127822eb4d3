// Timers and sleeping.
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <map>
#include <thread>

#include "platform/winapi.h"

namespace {
// Timers by window and id, as Win32 keeps them: two windows may each have a timer 1.
std::map<std::pair<HWND, UINT_PTR>, QTimer*> g_timers;
}  // namespace

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT milliseconds, TIMERPROC proc)
{
    static UINT_PTR next = 1;
    // A null window or a zero id gets its number from the counter, so a first SetTimer(nullptr, 5,
    // ...) returns 1, not 5.
    const UINT_PTR timerId = hwnd == nullptr || id == 0 ? next++ : id;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [hwnd, timerId, proc] {
        if (proc != nullptr)
            proc(hwnd, WM_TIMER, timerId, 0);
        else
            PostMessageA(hwnd, WM_TIMER, timerId, 0);
    });
    // Setting the same pair again replaces its timer. Without this the old one would keep ticking
    // with no entry left to stop it by.
    KillTimer(hwnd, timerId);
    g_timers[{hwnd, timerId}] = timer;
    timer->start(static_cast<int>(milliseconds));
    return timerId;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    auto it = g_timers.find({hwnd, id});
    if (it == g_timers.end())
        return FALSE;
    // The timer's own callback may land here, so the object must outlive the signal it is still
    // emitting.
    it->second->deleteLater();
    it->second->stop();
    g_timers.erase(it);
    return TRUE;
}
