// Global memory and the clipboard, with Win32 meaning: who has it open, and when it
// is emptied. The text itself goes to the desktop's clipboard (desktop/clipboard/).
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "desktop/clipboard/clipboard.h"
#include "platform/winapi.h"

namespace {
struct Global {
    size_t size;
    char data[1];
};

struct Clipboard {
    std::mutex mutex;
    DWORD openBy = 0;  // the thread that has it open, 0 when closed
    HGLOBAL lastRead = nullptr;
    bool emptied = false;  // emptied since it was opened, and nothing put on it yet
};

Clipboard g_clipboard;

bool OpenedByMe()
{
    std::lock_guard<std::mutex> lock(g_clipboard.mutex);
    return g_clipboard.openBy == GetCurrentThreadId();
}
}  // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes)
{
    auto* g = static_cast<Global*>(std::calloc(1, sizeof(Global) + bytes));
    if (g != nullptr)
        g->size = bytes;
    return g;
}

void* GlobalLock(HGLOBAL memory) { return memory != nullptr ? static_cast<Global*>(memory)->data : nullptr; }

BOOL GlobalUnlock(HGLOBAL) { return TRUE; }

HGLOBAL GlobalFree(HGLOBAL memory)
{
    std::free(memory);
    return nullptr;
}

BOOL OpenClipboard(HWND)
{
    std::lock_guard<std::mutex> lock(g_clipboard.mutex);
    if (g_clipboard.openBy != 0 && g_clipboard.openBy != GetCurrentThreadId())
        return FALSE;  // another program, or thread, holds it
    g_clipboard.openBy = GetCurrentThreadId();
    return TRUE;
}

BOOL CloseClipboard()
{
    std::lock_guard<std::mutex> lock(g_clipboard.mutex);
    if (g_clipboard.openBy != GetCurrentThreadId())
        return FALSE;
    g_clipboard.openBy = 0;
    if (g_clipboard.emptied) {
        kivo_desktop::ClearClipboard();
        g_clipboard.emptied = false;
    }
    return TRUE;
}

BOOL EmptyClipboard()
{
    if (!OpenedByMe())
        return FALSE;
    // Emptied for good when the clipboard is closed with nothing put on it: emptying and
    // putting a text on it is one change for the programs that watch the selections.
    g_clipboard.emptied = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    if (format != CF_TEXT || data == nullptr || !OpenedByMe())
        return nullptr;
    const auto* g = static_cast<Global*>(data);
    kivo_desktop::SetClipboardText(std::string(g->data, strnlen(g->data, g->size)));
    g_clipboard.emptied = false;
    GlobalFree(data);  // the clipboard owns the memory: it keeps the text itself
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    if (format != CF_TEXT || !OpenedByMe())
        return nullptr;
    const std::string text = kivo_desktop::ClipboardText();
    GlobalFree(g_clipboard.lastRead);
    g_clipboard.lastRead = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(g_clipboard.lastRead), text.c_str(), text.size() + 1);
    return g_clipboard.lastRead;
}
