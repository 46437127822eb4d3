// kivo-maplist's files and folders on a POSIX system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "maker/system.h"

namespace {

// Implements SystemFile over POSIX descriptors, together with the process, environment and folder
// queries the scan and the list writer use. The open functions return a SystemFile that holds
// either a descriptor or -1 with the reason in `ec`; reading, writing and closing then work on
// that descriptor. Errors are taken from errno, so LastError must run before another system call
// can change it.
std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

// Opens `path` with `flags`, then makes sure it is a regular file: with
// O_NONBLOCK a FIFO opens at once instead of waiting for its other end.
intptr_t OpenRegular(const std::filesystem::path& path, int flags, uint64_t& size, std::error_code& ec)
{
    int fd;
    // A signal can interrupt open before it finishes; it is then simply tried again.
    do
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ec = LastError();
        return -1;
    }
    struct stat info;
    // fstat asks about the open descriptor, not the path, so the file checked is the one opened
    // even if the name is replaced meanwhile.
    const bool ok = ::fstat(fd, &info) == 0;
    if (!ok || !S_ISREG(info.st_mode)) {
        // `ec` is set before the close, which could overwrite errno.
        ec = !ok ? LastError() : std::make_error_code(S_ISDIR(info.st_mode) ? std::errc::is_a_directory
                                                                              : std::errc::invalid_argument);
        ::close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(info.st_size);
    return fd;
}

}  // namespace

SystemFile SystemFile::OpenForReading(const std::filesystem::path& path, std::error_code& ec)
{
    SystemFile file;
    // Links are followed here, unlike in the two functions below. `ec` is left untouched on
    // success, so test IsOpen.
    file.m_handle = OpenRegular(path, O_RDONLY, file.m_size, ec);
    return file;
}

SystemFile SystemFile::CreateNew(const std::filesystem::path& path, std::error_code& ec)
{
    SystemFile file;
    // O_EXCL makes an existing name fail with EEXIST, on which WriteMapList tries its next name.
    // The umask narrows the 0666.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        ec = LastError();
    file.m_handle = fd;
    return file;
}

SystemFile SystemFile::OpenForAppending(const std::filesystem::path& path, std::error_code& ec)
{
    SystemFile file;
    // There is no O_CREAT, so a missing file is an error.
    file.m_handle = OpenRegular(path, O_WRONLY | O_APPEND | O_NOFOLLOW, file.m_size, ec);
    return file;
}

bool SystemFile::ReadAt(uint64_t offset, void* buffer, size_t length)
{
    // Subtracting avoids the overflow that offset + length could have. With a size of 100 and an
    // offset of 90, a length of 20 exceeds the 10 left and is refused.
    if (offset > m_size || length > m_size - offset)
        return false;
    char* out = static_cast<char*>(buffer);
    while (length > 0) {
        const ssize_t n = ::pread(static_cast<int>(m_handle), out, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early, having shrunk since it was opened; without this the
        // loop would not end.
        if (n <= 0)
            return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool SystemFile::Write(std::string_view bytes, std::error_code& ec)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(m_handle), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ec = LastError();
            return false;
        }
        // write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool SystemFile::Close(std::error_code& ec)
{
    if (m_handle == -1)
        return true;
    // Some file systems report a failed write only here; the descriptor is gone either way.
    const int result = ::close(static_cast<int>(m_handle));
    // Cleared before the result is looked at, so the destructor never closes the same number
    // again.
    m_handle = -1;
    if (result == 0 || errno == EINTR)
        return true;
    ec = LastError();
    return false;
}

uint32_t ProcessId() { return static_cast<uint32_t>(::getpid()); }

bool LooseFileNamesIgnoreCase() { return false; }

// The engines' per-user folders: ~/.q3a (oDFe, Quake3e, older ioquake3),
// $XDG_DATA_HOME/Quake3 (by default ~/.local/share/Quake3; newer ioquake3) and
// ioquake3's Flatpak folder.
std::vector<std::filesystem::path> HomeGameFolders()
{
    std::vector<std::filesystem::path> folders;
    const std::filesystem::path home = EnvironmentPath("HOME");
    if (!home.empty())
        folders.push_back(home / ".q3a");
    const std::filesystem::path data = EnvironmentPath("XDG_DATA_HOME");
    // A variable set to nothing gives an empty path too, and so falls back to the default under
    // HOME.
    if (!data.empty())
        folders.push_back(data / "Quake3");
    else if (!home.empty())
        folders.push_back(home / ".local" / "share" / "Quake3");
    if (!home.empty())
        folders.push_back(home / ".var" / "app" / "org.ioquake3.ioquake3" / "data" / "q3a");
    return folders;
}

std::filesystem::path EnvironmentPath(const char* name)
{
    const char* value = std::getenv(name);
    // getenv returns null for an unset variable, from which no path may be built.
    return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

std::vector<std::string> ProgramArguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

std::filesystem::path LongPathForm(const std::filesystem::path& path) { return path; }
