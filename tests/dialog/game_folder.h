// A temporary game folder that is the working directory while it exists.
#pragma once

#include <string>
#include <vector>

#include "platform/winapi.h"

class GameFolder {
public:
    GameFolder();
    ~GameFolder();
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    static void Write(const char* name, const std::string& bytes);
    static std::string Read(const char* name);  // empty when missing
    static void Remove(const char* name);

    static void MakeFolder(const char* name);
    // A FIFO at `name` (under Wine through the host's own mkfifo); false where none can be made.
    static bool MakeFifo(const char* name);

private:
    std::string m_path;
    std::string m_previous;
};

// Keeps an existing file there but unreadable to this process while it exists: no
// read permission on Linux (which holds only for a user other than root), held
// open without sharing on Windows.
class UnreadableFile {
public:
    explicit UnreadableFile(const char* name);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;
    // Whether this process really cannot read it (root reads everything on Linux).
    bool Holds() const;

private:
    std::string m_name;
    HANDLE m_holder = nullptr;
};

// The processes a test's maplist.bat started, as far as they can be seen now: on
// Linux those whose ids the batch wrote to "batch.pids", on Windows the descendants
// of this process's command interpreters. And whether a process of them still runs.
std::vector<unsigned long> BatchProcesses();
bool ProcessRunning(unsigned long id);

// The chooser's entries in their order, and the selected one ("" for none).
std::vector<std::string> ChooserEntries(HWND dialog);
std::string SelectedEntry(HWND dialog);

// The clipboard's plain text, and a way to set it from the test.
std::string ClipboardText();
void SetClipboardText(const std::string& text);
