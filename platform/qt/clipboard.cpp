// Global memory and the clipboard. What Kivo copies goes to both X selections.
#include <QClipboard>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/qt/qt_platform.h"

using namespace kivo_qt;

namespace {
struct Global {
    size_t size;
    char data[1];
};

struct Clipboard {
    std::mutex mutex;
    DWORD openBy = 0;  // the thread that has it open, 0 when closed
    HGLOBAL lastRead = nullptr;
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
    return TRUE;
}

BOOL EmptyClipboard()
{
    if (!OpenedByMe())
        return FALSE;
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    if (format != CF_TEXT || data == nullptr || !OpenedByMe())
        return nullptr;
    const auto* g = static_cast<Global*>(data);
    const QString text = ToQt(std::string_view(g->data, strnlen(g->data, g->size)));
    // Both selections: some builds of the game paste from PRIMARY, others from CLIPBOARD.
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    if (QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    GlobalFree(data);  // the clipboard owns the memory: it keeps the text itself
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    if (format != CF_TEXT || !OpenedByMe())
        return nullptr;
    const std::string text = FromQt(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
    GlobalFree(g_clipboard.lastRead);
    g_clipboard.lastRead = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(g_clipboard.lastRead), text.c_str(), text.size() + 1);
    return g_clipboard.lastRead;
}

