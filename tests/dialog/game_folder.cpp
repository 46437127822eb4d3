// A temporary game folder that a dialog test works in.
#include "tests/dialog/game_folder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/clipboard.h"
#include "res/resource.h"

namespace fs = std::filesystem;

// Gives a dialog test a folder of its own and the means to look at what the dialog did. The
// constructor notes the old working directory and moves into a new empty folder, so the relative
// names used by the tests, the dialog and the batch all meet there; the destructor moves back and
// deletes it. The helpers below read the chooser and the clipboard through window messages and
// system calls. FIFOs, unreadable files and batch processes have one version for Windows and one
// for other systems.
GameFolder::GameFolder() : m_previous(fs::current_path().string())
{
    static int serial = 0;
    // The process id keeps test programs running side by side apart, and the serial number keeps
    // folders within one process apart. As ids are used again, a folder left by an earlier run is
    // removed first.
    const fs::path path = fs::temp_directory_path() /
                          ("kivo-game-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++));
    fs::remove_all(path);
    fs::create_directories(path);
    m_path = path.string();
    fs::current_path(path);
}

GameFolder::~GameFolder()
{
    // Leaves the folder before deleting it, since Windows does not delete a process's current
    // directory. The error code overload keeps a failed removal from throwing out of the
    // destructor.
    fs::current_path(m_previous);
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

void GameFolder::Write(const char* name, const std::string& bytes)
{
    // Binary mode writes the bytes as given, so a test decides itself between "\n" and "\r\n"; an
    // existing file is replaced.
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

#ifndef _WIN32
void GameFolder::Remove(const char* name) { std::remove(name); }
#endif

namespace {
std::string EntryText(HWND combo, LRESULT index)
{
    // The index may be CB_ERR, as when nothing is selected. The length query then fails too, and
    // the text is empty.
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR)
        return "";
    // The length leaves out the terminating null that CB_GETLBTEXT writes, hence one more byte;
    // the resize below drops it again.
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
    // Another program may hold the clipboard for a moment (under Wine its X11 side does
    // as it passes the text on): wait for it, a few seconds at most.
    for (int tries = 0; !OpenClipboard(nullptr); ++tries) {
        if (tries == 500)
            return "<clipboard busy>";
        Sleep(10);
    }
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// Goes through the program's own copy function; a clipboard that cannot be set fails the test at
// this point.
void SetClipboardText(const std::string& text) { EXPECT_TRUE(CopyToClipboard(nullptr, text.c_str())); }

void GameFolder::MakeFolder(const char* name) { fs::create_directory(name); }

#ifdef _WIN32
#include "tests/unit/descendants_win32.h"

namespace {
bool Listed(const char* name)
{
    // Searches the directory without opening the entry, so a FIFO cannot block it.
    WIN32_FIND_DATAA entry;
    HANDLE found = FindFirstFileA(name, &entry);
    if (found == INVALID_HANDLE_VALUE)
        return false;
    FindClose(found);
    return true;
}

// Runs a program of Wine's host, which Wine starts when asked to but cannot wait
// for, and waits (10 seconds at most) until `name` is listed or not, as `listed` says.
bool RunOnHostUntil(std::string command, const char* name, bool listed)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // CreateProcessA may write to its command line, so the string is taken by value and passed as
    // a writable buffer.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
        return false;
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    // 500 rounds of 20 ms make the 10 seconds.
    for (int i = 0; i < 500 && Listed(name) != listed; ++i)
        Sleep(20);
    return Listed(name) == listed;
}
}  // namespace

// Real Windows has no FIFO in a folder; Wine lists one, and its host makes it.
bool GameFolder::MakeFifo(const char* name) { return RunOnHostUntil(std::string("/usr/bin/mkfifo ") + name, name, true); }

void GameFolder::Remove(const char* name)
{
    // Wine cannot delete a FIFO it lists: the host removes it.
    if (std::remove(name) != 0 && Listed(name))
        RunOnHostUntil(std::string("/bin/rm -f ") + name, name, false);
}

UnreadableFile::UnreadableFile(const char* name)
    : m_name(name),
      m_holder(CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
{
}

UnreadableFile::~UnreadableFile()
{
    if (m_holder != INVALID_HANDLE_VALUE)
        CloseHandle(m_holder);
}

bool UnreadableFile::Holds() const { return m_holder != INVALID_HANDLE_VALUE; }

std::vector<unsigned long> BatchProcesses()
{
    // The interpreters this process started, and whatever descends from them.
    const std::vector<DWORD> ids = Descendants(GetCurrentProcessId(), "cmd.exe");
    return std::vector<unsigned long>(ids.begin(), ids.end());
}

bool ProcessRunning(unsigned long id)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr)
        return false;
    DWORD code = 0;
    // An ended process can still be opened while someone holds a handle to it, so opening it is
    // not enough and the exit code decides.
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
}
#else
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

bool GameFolder::MakeFifo(const char* name) { return mkfifo(name, 0644) == 0; }

UnreadableFile::UnreadableFile(const char* name) : m_name(name) { chmod(name, 0); }

// Sets 0644 whatever the mode was before, so the file can be read again.
UnreadableFile::~UnreadableFile() { chmod(m_name.c_str(), 0644); }

bool UnreadableFile::Holds() const { return access(m_name.c_str(), R_OK) != 0; }

std::vector<unsigned long> BatchProcesses()
{
    std::vector<unsigned long> found;
    std::string ids = GameFolder::Read("batch.pids");
    for (size_t at = 0; at < ids.size();) {
        const size_t end = ids.find('\n', at);
        const unsigned long id = std::strtoul(ids.substr(at, end - at).c_str(), nullptr, 10);
        // Blank or unreadable lines give 0 and are dropped; kill with id 0 would ask about this
        // process's own group. "12\n34" gives 12 and 34, the last line needing no line end.
        if (id > 0)
            found.push_back(id);
        at = end == std::string::npos ? ids.size() : end + 1;
    }
    return found;
}

// Ended processes of the batch are reaped by Kivo's guard, so none lingers as a zombie.
bool ProcessRunning(unsigned long id) { return kill(static_cast<pid_t>(id), 0) == 0; }
#endif
