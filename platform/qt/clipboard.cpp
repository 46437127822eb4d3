// Global memory and the clipboard. What Kivo copies goes to both X selections,
// and on a Wayland desktop to the desktop's own two as well.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/qt/text.h"
#include "platform/qt/wayland.h"
#include "platform/winapi.h"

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
    bool emptied = false;  // emptied since it was opened, and nothing put on it yet
    std::string lastSet;   // the bytes Kivo last put on it
};

Clipboard g_clipboard;

// Whether both selections still hold the text of these bytes, the last that Kivo put there.
bool StillOurs(const std::string& bytes)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = ToQt(bytes);
    return bytes == g_clipboard.lastSet && clipboard->text(QClipboard::Clipboard) == text &&
           (!clipboard->supportsSelection() || clipboard->text(QClipboard::Selection) == text);
}

// Puts the text on one X11 selection, marked as Kivo's for the Wayland desktop's side.
void SetSelection(const std::string& bytes, QClipboard::Mode mode)
{
    auto* data = new QMimeData;
    data->setText(ToQt(bytes));
    data->setData(QString::fromLatin1(kCarriedType), QByteArray::fromStdString(bytes));
    QGuiApplication::clipboard()->setMimeData(data, mode);
}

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
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        g_clipboard.lastSet.clear();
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
    const std::string bytes(g->data, strnlen(g->data, g->size));
    // The same text again while Kivo still serves it (the hot key's pass copies its pick,
    // then the hot key copies the selection) is no new change: one copy per pass.
    const bool changed = !StillOurs(bytes);
    if (changed) {
        // Both selections: some builds of the game paste from PRIMARY, others from CLIPBOARD.
        SetSelection(bytes, QClipboard::Clipboard);
        if (QGuiApplication::clipboard()->supportsSelection())
            SetSelection(bytes, QClipboard::Selection);
        g_clipboard.lastSet = bytes;
    }
    // A native Wayland game sees the X11 selections only while an X11 window has the
    // focus; the desktop's own selections get the text too (once, while they keep it).
    OfferToWaylandClipboard(ToQt(bytes), changed);
    g_clipboard.emptied = false;
    GlobalFree(data);  // the clipboard owns the memory: it keeps the text itself
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    if (format != CF_TEXT || !OpenedByMe())
        return nullptr;
    // Kivo's own text gives back its own bytes, even those that are not UTF-8.
    const std::string text =
        StillOurs(g_clipboard.lastSet) ? g_clipboard.lastSet : FromQt(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
    GlobalFree(g_clipboard.lastRead);
    g_clipboard.lastRead = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(g_clipboard.lastRead), text.c_str(), text.size() + 1);
    return g_clipboard.lastRead;
}

