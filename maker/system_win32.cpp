// kivo-maplist's folders, environment, command line and long paths on Windows.
#include <windows.h>

#include <cstdlib>

#include "maker/system.h"
#include "platform/wide_path_win32.h"

bool LooseFileNamesIgnoreCase() { return true; }

// ioquake3's per-user folder, %APPDATA%\Quake3; the other engines keep theirs in the game folder.
std::vector<std::filesystem::path> HomeGameFolders()
{
    const std::filesystem::path appData = EnvironmentPath("APPDATA");
    if (appData.empty())
        return {};
    return {appData / "Quake3"};
}

std::filesystem::path EnvironmentPath(const char* name)
{
    // Wide, so that a path outside the ANSI code page arrives whole.
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = _wgetenv(wide.c_str());
    return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

std::vector<std::string> ProgramArguments(int, char**) { return Utf8Arguments(); }

std::filesystem::path LongPathForm(const std::filesystem::path& path)
{
    // The short alias keeps the names beneath a long folder short enough for the C
    // library's folder listing, which does not take the \\?\ form; without one, that form.
    const std::wstring alias = ShortFormWhenLong(path.native());
    return std::filesystem::path(alias != path.native() ? alias : SystemPath(path.u8string()));
}
