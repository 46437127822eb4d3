// The process and the system: the module, string resources, metrics, the work
// area, the texts of system errors, and the lines the player is told on standard error.
#include <QGuiApplication>
#include <QScreen>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "platform/qt/icons.h"
#include "platform/qt/system.h"
#include "platform/tell_player.h"
#include "platform/winapi.h"
#include "platform/winapi/resources.h"

using namespace kivo_qt;

namespace {
char g_module;  // the program's own module handle points here
}

HMODULE GetModuleHandleA(LPCSTR) { return reinterpret_cast<HMODULE>(&g_module); }

DWORD GetModuleFileNameA(HMODULE, LPSTR buffer, DWORD size)
{
    if (size == 0)
        return 0;
    const ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
    buffer[n > 0 ? n : 0] = '\0';
    return n > 0 ? static_cast<DWORD>(n) : 0;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int size)
{
    if (size <= 0)
        return 0;
    const auto text = res::String(Resources(), id);
    const size_t n = text ? std::min<size_t>(text->size(), static_cast<size_t>(size) - 1) : 0;
    if (text)
        std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int GetSystemMetrics(int index) { return index == SM_CXICON || index == SM_CYICON ? 32 : 0; }

BOOL SystemParametersInfoA(UINT action, UINT, void* value, UINT)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (action != SPI_GETWORKAREA || screen == nullptr)
        return FALSE;
    const QRect r = screen->availableGeometry();
    *static_cast<RECT*>(value) = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

// Linux has no table of system messages: the framework falls back to its own text.
DWORD FormatMessageA(DWORD, const void*, DWORD, DWORD, LPSTR buffer, DWORD size, void*)
{
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    return 0;
}

void kivo_qt::Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    TellPlayer(text);
}
