#include "maplist/clipboard.h"

#include <cstring>

void CopyToClipboard(HWND owner, const char* text)
{
    if (!OpenClipboard(owner))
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
