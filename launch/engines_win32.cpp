// The games Kivo finds on Windows.
#include <string.h>
#include <windows.h>

#include "launch/launch.h"
#include "platform/wide_path_win32.h"

namespace {
bool EndsWith(const std::string& path, const char* suffix)
{
    const size_t length = strlen(suffix);
    return path.size() >= length && _stricmp(path.c_str() + path.size() - length, suffix) == 0;
}

// A batch file runs in the command interpreter, which would read &, | and % in the
// map name as its own commands.
bool IsBatchFile(const std::string& path)
{
    return EndsWith(path, ".bat") || EndsWith(path, ".cmd");
}
}  // namespace

bool IsFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string WhyItCannotRun(const std::string& program)
{
    if (!IsBatchFile(program))
        return {};
    return "the game must be a program (.exe), and Kivo starts no batch file (.bat, .cmd): the command "
           "interpreter that runs one would read &, | and % in a map name as commands of its own";
}

std::string WhyNoGameProgram(const std::string& program)
{
    const DWORD attributes = GetFileAttributesW(SystemPath(program).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return "it is not there";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return "it is a folder: choose the game's program in it";
    if (IsBatchFile(program))
        return "it is a batch file. Choose the game's program itself (.exe): a batch file runs in a console "
               "window, which would read &, | and % in a map name as commands of its own";
    if (!EndsWith(program, ".exe") && !EndsWith(program, ".com"))
        return "it is not a program (a program's name ends in .exe)";
    return {};
}

std::string_view GameProgramFilter()
{
    using namespace std::string_view_literals;
    return "Programs (*.exe)\0*.exe\0"sv;
}

const std::vector<std::string>& EngineNames()
{
    // oDFe (64-bit, Vulkan, 32-bit), Quake3e, ioquake3 (and its older name), as their releases name them.
    static const std::vector<std::string> names{"oDFe.x64",    "oDFe.vk.x64", "oDFe", "quake3e.x64",
                                                "quake3e-vulkan.x64", "ioquake3", "ioquake3.x86_64"};
    return names;
}

std::vector<std::string> EngineFixedPaths()
{
    return {};
}

std::string WithExecutableSuffix(const std::string& path)
{
    // A batch file keeps its name, to be found and refused by it.
    return EndsWith(path, ".exe") || IsBatchFile(path) ? path : path + ".exe";
}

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
