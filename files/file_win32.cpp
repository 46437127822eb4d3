// Files on Windows, named to the system by wide paths (any language, and long ones
// as \\?\ paths).
#include <windows.h>

#include <sddl.h>

#include "files/file.h"
#include "platform/wide_path_win32.h"

namespace {

std::error_code LastError() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

std::wstring WidePath(const std::filesystem::path& path) { return SystemPath(path.u8string()); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` when it is a regular file on a disk: a folder does not open this way
// (access denied); a pipe or a device is let go unread, and with
// FILE_FLAG_OPEN_REPARSE_POINT so is a link, which is then not followed.
UniqueHandle OpenRegular(const std::filesystem::path& path, DWORD access, DWORD flags, uint64_t& size,
                         std::error_code& ec)
{
    const std::wstring name = WidePath(path);
    UniqueHandle file(
        CreateFileW(name.c_str(), access, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr));
    if (!file) {
        const DWORD error = GetLastError();
        ec = std::error_code(static_cast<int>(error), std::system_category());
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            // Not found only when the folder has no such entry: Wine reports a FIFO or
            // a socket there as not found, though it is listed.
            WIN32_FIND_DATAW entry;
            const HANDLE found = FindFirstFileW(name.c_str(), &entry);
            if (found != INVALID_HANDLE_VALUE) {
                FindClose(found);
                ec = std::make_error_code(std::errc::invalid_argument);
            }
        }
        return UniqueHandle();
    }
    const DWORD refused =
        FILE_ATTRIBUTE_DIRECTORY | ((flags & FILE_FLAG_OPEN_REPARSE_POINT) != 0 ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & refused) != 0) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return UniqueHandle();
    }
    size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    return file;
}

}  // namespace

bool File::Names(const std::filesystem::path&) const
{
    return false;
}

// Windows keeps a file's times of writing lazily, for handles still open: the bytes tell.
File::Version File::CurrentVersion() const { return Version(); }

bool File::Unchanged(const Version&) const { return false; }

File File::OpenForReading(const std::filesystem::path& path, std::error_code& ec)
{
    File file;
    file.m_owner = OpenRegular(path, GENERIC_READ, 0, file.m_size, ec);
    return file;
}

File File::CreateNew(const std::filesystem::path& path, std::error_code& ec)
{
    // CREATE_NEW fails on any existing name, a link included, so nothing is followed.
    File file;
    file.m_owner.reset(CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.m_owner)
        ec = LastError();
    return file;
}

File File::CreatePrivate(const std::filesystem::path& path, std::error_code& ec)
{
    // A protected access list (no entry inherited from the folder) that lets this user alone in.
    File file;
    HANDLE token = nullptr;
    std::wstring sddl;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        char buffer[256];
        DWORD size = 0;
        wchar_t* sid = nullptr;
        if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
            sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
            LocalFree(sid);
        }
        CloseHandle(token);
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (sddl.empty() ||
        !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        ec = LastError();
        return file;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    file.m_owner.reset(CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.m_owner)
        ec = LastError();
    LocalFree(descriptor);
    return file;
}

File File::OpenForAppending(const std::filesystem::path& path, std::error_code& ec)
{
    File file;
    file.m_owner = OpenRegular(path, FILE_APPEND_DATA, FILE_FLAG_OPEN_REPARSE_POINT, file.m_size, ec);
    return file;
}

int64_t File::ReadSome(uint64_t offset, void* buffer, size_t length)
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD chunk = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
    DWORD read = 0;
    if (ReadFile(m_owner.get(), buffer, chunk, &read, &at))
        return read;
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

bool File::Write(std::string_view bytes, std::error_code& ec)
{
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(m_owner.get(), bytes.data(), chunk, &written, nullptr)) {
            ec = LastError();
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

bool File::Close(std::error_code& ec)
{
    if (!m_owner)
        return true;
    if (CloseHandle(m_owner.release()))
        return true;
    ec = LastError();
    return false;
}

bool NothingThere(const std::error_code& ec)
{
    return ec.category() == std::system_category() &&
           (ec.value() == ERROR_FILE_NOT_FOUND || ec.value() == ERROR_PATH_NOT_FOUND);
}

uint32_t ProcessId() { return GetCurrentProcessId(); }
