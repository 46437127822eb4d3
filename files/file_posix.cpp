// Files on a POSIX system.
#include <fcntl.h>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>

#include <cerrno>

#include "files/file.h"

namespace {

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

// Whether `info` is a regular file's; else `ec` says that something else stands there.
bool Regular(const struct stat& info, std::error_code& ec)
{
    if (S_ISREG(info.st_mode))
        return true;
    ec = std::make_error_code(S_ISDIR(info.st_mode) ? std::errc::is_a_directory : std::errc::invalid_argument);
    return false;
}

// Opens `path` with `flags` when it is a regular file. The type first, so that a
// FIFO or a device is never opened at all; then, as another may have taken the name
// meanwhile, an open that cannot block (O_NONBLOCK: a FIFO opens at once instead of
// waiting for its other end) and the type again.
UniqueFd OpenRegular(const std::filesystem::path& path, int flags, uint64_t& size, std::error_code& ec)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        ec = LastError();
        return UniqueFd();
    }
    if (!Regular(info, ec))
        return UniqueFd();
    UniqueFd fd;
    do
        fd.reset(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    while (!fd && errno == EINTR);
    if (!fd) {
        ec = LastError();
        return UniqueFd();
    }
    if (::fstat(fd.get(), &info) != 0) {
        ec = LastError();
        return UniqueFd();
    }
    if (!Regular(info, ec))
        return UniqueFd();
    // Reads and writes wait as usual from here on (O_APPEND stays).
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
        ec = LastError();
        return UniqueFd();
    }
    size = static_cast<uint64_t>(info.st_size);
    return fd;
}

}  // namespace

bool File::Names(const std::filesystem::path& path) const
{
    struct stat opened {};
    struct stat named {};
    return m_owner && fstat(m_owner.get(), &opened) == 0 && stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

namespace {
int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }
}  // namespace

File::Version File::CurrentVersion() const
{
    // The coarse clock is the one the system stamps a file's changes with: a change
    // made after this moment gets this time or a later one.
    timespec now{};
    struct stat info {};
    if (!m_owner || clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0 || fstat(m_owner.get(), &info) != 0)
        return Version();
    return Version{static_cast<uint64_t>(info.st_size), Nanoseconds(info.st_mtim), Nanoseconds(info.st_ctim),
                   Nanoseconds(now)};
}

bool File::Unchanged(const Version& before) const
{
    // Some file systems keep times in whole seconds, or two: a change within the same
    // step as the one before would not show in them.
    constexpr int64_t kCoarsest = int64_t{2} * 1000000000;
    struct stat info {};
    return before.takenAt != 0 && before.changed + kCoarsest < before.takenAt && m_owner &&
           fstat(m_owner.get(), &info) == 0 &&
           static_cast<uint64_t>(info.st_size) == before.size && Nanoseconds(info.st_mtim) == before.modified &&
           Nanoseconds(info.st_ctim) == before.changed;
}

File File::OpenForReading(const std::filesystem::path& path, std::error_code& ec)
{
    File file;
    file.m_owner = OpenRegular(path, O_RDONLY, file.m_size, ec);
    return file;
}

File File::CreateNew(const std::filesystem::path& path, std::error_code& ec) { return Create(path, 0666, ec); }

File File::CreatePrivate(const std::filesystem::path& path, std::error_code& ec) { return Create(path, 0600, ec); }

File File::Create(const std::filesystem::path& path, unsigned mode, std::error_code& ec)
{
    File file;
    file.m_owner.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
    if (!file.m_owner)
        ec = LastError();
    return file;
}

File File::OpenForAppending(const std::filesystem::path& path, std::error_code& ec)
{
    File file;
    file.m_owner = OpenRegular(path, O_WRONLY | O_APPEND | O_NOFOLLOW, file.m_size, ec);
    return file;
}

int64_t File::ReadSome(uint64_t offset, void* buffer, size_t length)
{
    ssize_t n;
    do
        n = ::pread(m_owner.get(), buffer, length, static_cast<off_t>(offset));
    while (n < 0 && errno == EINTR);
    return n;
}

bool File::Write(std::string_view bytes, std::error_code& ec)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_owner.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ec = LastError();
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool File::Close(std::error_code& ec)
{
    if (!m_owner)
        return true;
    // The descriptor is gone after close in any case, EINTR included.
    if (::close(m_owner.release()) == 0 || errno == EINTR)
        return true;
    ec = LastError();
    return false;
}

bool NothingThere(const std::error_code& ec) { return ec == std::errc::no_such_file_or_directory; }

uint32_t ProcessId() { return static_cast<uint32_t>(::getpid()); }
