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

private:
    std::string m_path;
    std::string m_previous;
};

// The chooser's entries in their order, and the selected one ("" for none).
std::vector<std::string> ChooserEntries(HWND dialog);
std::string SelectedEntry(HWND dialog);

// The clipboard's plain text, and a way to set it from the test.
std::string ClipboardText();
void SetClipboardText(const std::string& text);
