// kivo-maplist's folders, environment, command line and long paths on Windows.
#include <windows.h>

#include <algorithm>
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

bool IdentifyFile(const std::filesystem::path& path, FileIdentity& identity)
{
    // Opened for its attributes only, which no sharing mode of a writer refuses.
    const HANDLE file =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    FILE_BASIC_INFO basic;
    BY_HANDLE_FILE_INFORMATION info;
    const bool read = GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
                      GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!read)
        return false;
    // A copy keeps the write time of its source: its creation and change times are new.
    identity.written = basic.LastWriteTime.QuadPart;
    identity.came = std::max(basic.ChangeTime.QuadPart, basic.CreationTime.QuadPart);
    identity.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.id = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool ProcessRuns(uint32_t id)
{
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}
