#include "maplist/clipboard.h"

#include <cstring>

namespace {
// Clipboard viewers and managers open the clipboard for a moment after each change:
// wait that moment out rather than lose the copy.
bool OpenClipboardSoon(HWND owner)
{
    for (int attempt = 0; attempt < 25; ++attempt) {
        if (OpenClipboard(owner))
            return true;
        Sleep(10);
    }
    return false;
}
}  // namespace

void CopyToClipboard(HWND owner, const char* text)
{
    if (!OpenClipboardSoon(owner))
        return;
    EmptyClipboard();
    const size_t size = std::strlen(text) + 1;
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size)) {
        void* copy = GlobalLock(memory);
        if (copy != nullptr) {
            std::memcpy(copy, text, size);
            GlobalUnlock(memory);
        }
        // From here on the clipboard owns the memory; when it refuses it, it is ours to free.
        if (copy == nullptr || SetClipboardData(CF_TEXT, memory) == nullptr)
            GlobalFree(memory);
    }
    CloseClipboard();
}
