#include <windows.h>

#include "launch/launch.h"

namespace {
// The system's own words for an error code, without the line end it adds.
std::string SystemMessage(DWORD code)
{
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.'))
        --length;
    return length > 0 ? std::string(text, length) : "error " + std::to_string(code);
}
}  // namespace

std::string FindProgram(const std::string& name)
{
    const std::string file = WithExecutableSuffix(name);
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    std::string candidate = std::string(folder) + "\\" + file;
    if (IsProgramFile(candidate))
        return candidate;

    const DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
    std::string path(size, '\0');
    path.resize(GetEnvironmentVariableA("PATH", path.data(), size));
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(';', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        if (!dir.empty()) {
            if (dir.back() != '\\' && dir.back() != '/')
                dir += '\\';
            candidate = dir + file;
            if (IsProgramFile(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

std::string RunProgramAndWait(const std::string& program, const std::string& commandLine, const std::string&)
{
    // The child gets the whole command line, its own name first, as every Windows program does.
    std::string line = commandLine;
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return SystemMessage(GetLastError());
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    return {};
}
