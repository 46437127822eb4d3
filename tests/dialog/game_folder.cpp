#include "tests/dialog/game_folder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "res/resource.h"

namespace fs = std::filesystem;

GameFolder::GameFolder() : m_previous(fs::current_path().string())
{
    static int serial = 0;
    const fs::path path = fs::temp_directory_path() /
                          ("kivo-game-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++));
    fs::remove_all(path);
    fs::create_directories(path);
    m_path = path.string();
    fs::current_path(path);
}

GameFolder::~GameFolder()
{
    fs::current_path(m_previous);
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

void GameFolder::Write(const char* name, const std::string& bytes)
{
    std::FILE* f = std::fopen(name, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string GameFolder::Read(const char* name)
{
    std::string bytes;
    if (std::FILE* f = std::fopen(name, "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

void GameFolder::Remove(const char* name) { std::remove(name); }

namespace {
std::string EntryText(HWND combo, LRESULT index)
{
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR)
        return "";
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}
}  // namespace

std::vector<std::string> ChooserEntries(HWND dialog)
{
    HWND combo = GetDlgItem(dialog, IDC_MAP_LIST);
    std::vector<std::string> entries;
    const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        entries.push_back(EntryText(combo, i));
    return entries;
}

std::string SelectedEntry(HWND dialog)
{
    HWND combo = GetDlgItem(dialog, IDC_MAP_LIST);
    return EntryText(combo, SendMessageA(combo, CB_GETCURSEL, 0, 0));
}

std::string ClipboardText()
{
    std::string text;
    if (!OpenClipboard(nullptr))
        return "<clipboard busy>";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void SetClipboardText(const std::string& text)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
}
