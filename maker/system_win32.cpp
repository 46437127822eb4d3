// kivo-maplist's files and folders on Windows.
#include <windows.h>

#include <cstdlib>

#include "maker/system.h"
#include "platform/wide_path_win32.h"

namespace {

std::error_code LastError() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Opens `path`, then makes sure it is a regular file on a disk: no folder,
// pipe, device or, with FILE_FLAG_OPEN_REPARSE_POINT, link.
intptr_t OpenRegular(const std::filesystem::path& path, DWORD access, DWORD flags, uint64_t& size, std::error_code& ec)
{
    const HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ec = LastError();
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        ec = std::make_error_code(std::errc::invalid_argument);
        CloseHandle(file);
        return -1;
    }
    size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    return reinterpret_cast<intptr_t>(file);
}

}  // namespace

SystemFile SystemFile::OpenForReading(const std::filesystem::path& path, std::error_code& ec)
{
    SystemFile file;
    file.m_handle = OpenRegular(path, GENERIC_READ, 0, file.m_size, ec);
    return file;
}

SystemFile SystemFile::CreateNew(const std::filesystem::path& path, std::error_code& ec)
{
    // CREATE_NEW fails on any existing name, a link included, so nothing is followed.
    SystemFile file;
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        ec = LastError();
    else
        file.m_handle = reinterpret_cast<intptr_t>(handle);
    return file;
}

SystemFile SystemFile::OpenForAppending(const std::filesystem::path& path, std::error_code& ec)
{
    SystemFile file;
    file.m_handle = OpenRegular(path, FILE_APPEND_DATA, FILE_FLAG_OPEN_REPARSE_POINT, file.m_size, ec);
    return file;
}

bool SystemFile::ReadAt(uint64_t offset, void* buffer, size_t length)
{
    if (offset > m_size || length > m_size - offset)
        return false;
    char* out = static_cast<char*>(buffer);
    while (length > 0) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        DWORD read = 0;
        if (!ReadFile(Handle(m_handle), out, chunk, &read, &at) || read == 0)
            return false;
        out += read;
        offset += read;
        length -= read;
    }
    return true;
}

bool SystemFile::Write(std::string_view bytes, std::error_code& ec)
{
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(Handle(m_handle), bytes.data(), chunk, &written, nullptr)) {
            ec = LastError();
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool SystemFile::Close(std::error_code& ec)
{
    if (m_handle == -1)
        return true;
    const bool closed = CloseHandle(Handle(m_handle));
    m_handle = -1;
    if (!closed)
        ec = LastError();
    return closed;
}

uint32_t ProcessId() { return GetCurrentProcessId(); }

bool LooseFileNamesIgnoreCase() { return true; }

// On Windows the game keeps everything in its own folder.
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
