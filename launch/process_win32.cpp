// Starting the game as a process of its own on Windows.
#include <windows.h>

#include "launch/launch.h"
#include "platform/unique_handle_win32.h"
#include "platform/wide_path_win32.h"

namespace {
// The system's own words for an error code, without the line end it adds; the
// program's name where they leave a place for it ("Bad EXE format for %1").
std::string SystemMessage(DWORD code, const std::string& program)
{
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.'))
        --length;
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    if (const size_t place = message.find("%1"); place != std::string::npos)
        message.replace(place, 2, program);
    return message;
}
}  // namespace

std::string FindProgram(const std::string& name)
{
    // Wide, so that a game folder named in any language is found; the path is given back as UTF-8.
    const std::wstring file = WideText(WithExecutableSuffix(name));
    std::wstring candidate = CurrentFolder() + L"\\" + file;
    if (IsFile(Utf8Text(candidate)))
        return Utf8Text(candidate);

    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L';', start);
        if (end == std::wstring::npos)
            end = path.size();
        std::wstring dir = path.substr(start, end - start);
        if (!dir.empty()) {
            if (dir.back() != L'\\' && dir.back() != L'/')
                dir += L'\\';
            candidate = dir + file;
            if (IsFile(Utf8Text(candidate)))
                return Utf8Text(candidate);
        }
        start = end + 1;
    }
    return std::string();
}

std::string RunProgramAndWait(const std::string& program, const std::string& argumentText)
{
    // The game folder and program by names the game takes even when they are long.
    const std::wstring file = ShortFormWhenLong(WideText(program));
    // The child gets the whole command line, its own path first, quoted, as every Windows
    // program does: a path in any language, wide. The arguments, with the map name, are
    // bytes of the list: read in the ANSI code page, as the system does for every ANSI
    // command line, so that the game gets those bytes back.
    const int n = MultiByteToWideChar(CP_ACP, 0, argumentText.c_str(), -1, nullptr, 0);
    std::wstring arguments(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, argumentText.c_str(), -1, arguments.data(), n);
    arguments.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    std::wstring line = L"\"" + file + L"\" " + arguments;
    const std::wstring folder = ChildFolder();
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return SystemMessage(GetLastError(), program);
    const UniqueHandle thread(process.hThread);
    const UniqueHandle game(process.hProcess);
    WaitForSingleObject(game.get(), INFINITE);
    return {};
}
