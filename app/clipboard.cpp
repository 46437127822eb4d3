// Copying the chosen map's name to the clipboard.
#include "app/clipboard.h"

#include <cstring>

namespace {
// The clipboard opened for this thread while the object lives.
class OpenedClipboard {
public:
    explicit OpenedClipboard(HWND owner)
    {
        // Clipboard viewers and managers open the clipboard for a moment after each
        // change: wait that moment out rather than lose the copy.
        for (int attempt = 0; attempt < 25 && !m_open; ++attempt) {
            m_open = OpenClipboard(owner) != FALSE;
            if (!m_open)
                Sleep(10);
        }
    }
    ~OpenedClipboard()
    {
        if (m_open)
            CloseClipboard();
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    explicit operator bool() const { return m_open; }

private:
    bool m_open = false;
};

// Movable global memory, freed unless it was handed over.
class GlobalMemory {
public:
    explicit GlobalMemory(size_t size) : m_memory(GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size)) {}
    ~GlobalMemory()
    {
        if (m_memory != nullptr)
            GlobalFree(m_memory);
    }
    GlobalMemory(const GlobalMemory&) = delete;
    GlobalMemory& operator=(const GlobalMemory&) = delete;
    HGLOBAL get() const { return m_memory; }
    void Release() { m_memory = nullptr; }

private:
    HGLOBAL m_memory;
};

// The text in a new block of global memory; none when the system has no memory for it.
bool CopyInto(GlobalMemory& memory, const char* text, size_t size)
{
    void* copy = memory.get() != nullptr ? GlobalLock(memory.get()) : nullptr;
    if (copy == nullptr)
        return false;
    std::memcpy(copy, text, size);
    GlobalUnlock(memory.get());
    return true;
}
}  // namespace

bool CopyToClipboard(HWND owner, const char* text)
{
    const size_t size = std::strlen(text) + 1;
    GlobalMemory memory(size);
    if (!CopyInto(memory, text, size))
        return false;
    OpenedClipboard clipboard(owner);
    if (!clipboard)
        return false;
    EmptyClipboard();
    if (SetClipboardData(CF_TEXT, memory.get()) == nullptr)
        return false;
    memory.Release();  // the clipboard owns it now
    return true;
}
