// Files as Kivo and kivo-maplist open them: only a regular file is read or appended
// to, and opening never waits on anything else (a FIFO without a writer, a device);
// a new file is made only under a name that nothing has yet, and replaces another one
// whole. One file per system: file_posix.cpp, file_win32.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include "platform/unique_handle_win32.h"
using FileOwner = UniqueHandle;
#else
#include "platform/unique_fd_posix.h"
using FileOwner = UniqueFd;
#endif

// An open file of the system, closed when it goes out of scope.
class File {
public:
    File() = default;

    // For reading. Anything but a regular file (a folder, a FIFO, a device, a
    // socket) is refused without being opened or without waiting, and links are followed.
    static File OpenForReading(const std::filesystem::path& path, std::error_code& ec);
    // For writing a file that does not exist yet: refused when anything, even a
    // link to nowhere, already has the name.
    static File CreateNew(const std::filesystem::path& path, std::error_code& ec);
    // The same, for a file only this user may open (it holds a secret): mode 0600 on
    // POSIX; on Windows a protected access list that names this user alone.
    static File CreatePrivate(const std::filesystem::path& path, std::error_code& ec);
    // For appending to an existing regular file; a link is not followed.
    static File OpenForAppending(const std::filesystem::path& path, std::error_code& ec);

    bool IsOpen() const { return static_cast<bool>(m_owner); }
    // Whether `path` names this very file now, asked without opening it again; false
    // wherever that cannot be told (Windows).
    bool Names(const std::filesystem::path& path) const;
    // The size of the file when it was opened.
    uint64_t Size() const { return m_size; }

    // What shows a change of the file's bytes: its size and the times of its last
    // changes, with the system's clock as it stood when they were taken.
    struct Version {
        uint64_t size = 0;
        int64_t modified = 0;
        int64_t changed = 0;
        int64_t takenAt = 0;
    };
    // Taken before the bytes are read. An empty version where the system cannot tell (Windows).
    Version CurrentVersion() const;
    // Whether the file holds the same bytes as when `before` was taken: its size and
    // times are the same, and its last change came more than two seconds (the
    // coarsest step of a file system's times) before `before` was taken, so that a
    // change since (which takes the clock's time then) would show in them. False
    // wherever that cannot be told: a caller reads the bytes to compare instead.
    bool Unchanged(const Version& before) const;
    // Exactly `length` bytes at `offset`; false when they are not all there.
    bool ReadAt(uint64_t offset, void* buffer, size_t length);
    // Up to `most` bytes from `offset` on, as far as the file goes; a read error ends them early.
    std::string Read(uint64_t offset, size_t most);
    // The same into `buffer`; gives how many were read.
    size_t ReadUpTo(uint64_t offset, void* buffer, size_t most);
    std::string ReadAll() { return Read(0, SIZE_MAX); }
    // All of `bytes`, after what was written so far.
    bool Write(std::string_view bytes, std::error_code& ec);
    // Some file systems report a failed write only here; the file is closed either way.
    bool Close(std::error_code& ec);

private:
    // CreateNew and CreatePrivate on POSIX: a new file with the permission bits `mode`.
    static File Create(const std::filesystem::path& path, unsigned mode, std::error_code& ec);
    // Up to `length` bytes at `offset`: how many, 0 at the end, -1 on an error.
    int64_t ReadSome(uint64_t offset, void* buffer, size_t length);

    FileOwner m_owner;
    uint64_t m_size = 0;
};

// Whether the error of an opening says that nothing has the name, as opposed to
// something there that cannot be read (no permission, a folder, a FIFO...).
bool NothingThere(const std::error_code& ec);

// Path text as Kivo keeps it (UTF-8, the names of any language) as a path.
inline std::filesystem::path Utf8Path(std::string_view text) { return std::filesystem::u8path(text); }

// This process's id, which no other running process has.
uint32_t ProcessId();

// Whether a regular file at `name` (UTF-8) can be opened for reading now; it is closed again at once.
bool FileOpens(std::string_view name);

// A new file beside `target` that takes its place in one step when it is whole, so
// that a reader finds either the old file or the new one, never a part. Named after
// this process, which no other running one shares; a name already taken (a run
// before that ended early, a link) is passed over. Removed when it goes unused.
class Replacement {
public:
    Replacement() = default;
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Makes the new file; false, with the reason in `ec`, when none could be made.
    bool Begin(const std::filesystem::path& target, std::error_code& ec);
    // The new file's own name.
    const std::filesystem::path& Path() const { return m_path; }
    bool Write(std::string_view bytes, std::error_code& ec) { return m_file.Write(bytes, ec); }
    // Closes the new file, which must succeed before it replaces anything.
    bool Finish(std::error_code& ec) { return m_file.Close(ec); }
    // Puts the finished file in the target's place.
    bool Replace(std::error_code& ec);

private:
    File m_file;
    std::filesystem::path m_path;
    std::filesystem::path m_target;
};

// Replaces `to` whole with a copy of the regular file `from` (a link at `to` is
// replaced, not written through); false, with the reason in `ec`, when it could not.
bool CopyReplacing(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);
