// The demo folder on a POSIX system: its names (the bytes the game wrote) and its time.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "maplist/finished_runs.h"

namespace {

using NameSink = std::function<void(int part, std::string_view name)>;

// From this size on a folder is listed in parts: some 3,000 demo names.
constexpr off_t kPartedFolderBytes = 128 * 1024;

// How many parts `fd`'s folder is listed in. ext4 hashes and sorts every name as it
// lists a folder, which is most of the time a big demo folder takes to list; its
// positions in a folder are those hashes, spread over 63 bits, so parts that begin
// at spread positions hold about as many names each. Other file systems are listed
// in one part.
int Parts(int fd)
{
#ifdef __linux__
    struct statfs system {};
    struct stat info {};
    if (fstatfs(fd, &system) == 0 && system.f_type == EXT4_SUPER_MAGIC && fstat(fd, &info) == 0 &&
        info.st_size >= kPartedFolderBytes)
        return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned{kListingParts}));
#endif
    (void)fd;
    return 1;
}

using Folder = std::unique_ptr<DIR, int (*)(DIR*)>;

// `folder` opened again, at `position`; none when it cannot be, as when the
// folder's positions do not reach that far (a folder not sorted by hash, whose
// positions are its bytes).
Folder OpenAt(int folder, off_t position)
{
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && lseek(fd, position, SEEK_SET) == position) {
        if (DIR* dir = fdopendir(fd))
            return Folder(dir, &closedir);
    }
    if (fd >= 0)
        close(fd);
    return Folder(nullptr, &closedir);
}

// Hands on the names of `dir` from position `from` until the position to go on
// from reaches `to`, where the next part begins.
void ListPart(DIR* dir, off_t from, off_t to, int part, const NameSink& each)
{
    for (off_t at = from; at < to;) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr)
            break;
        at = entry->d_off;
        if (entry->d_type != DT_DIR)
            each(part, std::string_view(entry->d_name, std::strlen(entry->d_name)));
    }
}

}  // namespace

bool ListFileNames(const std::filesystem::path& folder, const NameSink& each)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int parts = Parts(fd);
    const Folder first(fdopendir(fd), &closedir);
    if (!first) {
        close(fd);
        return false;
    }
    const off_t end = std::numeric_limits<off_t>::max();
    const auto start = [&](int part) { return part < parts ? static_cast<off_t>(end / parts * part) : end; };
    // The other parts are opened here, where they begin, so that their threads only
    // read; when one cannot be, the folder is read in one part.
    std::vector<Folder> others;
    for (int part = 1; part < parts; ++part) {
        others.push_back(OpenAt(fd, start(part)));
        if (!others.back()) {
            others.clear();
            parts = 1;
        }
    }
    std::vector<std::thread> threads;
    for (int part = 1; part < parts; ++part) {
        DIR* const dir = others[static_cast<size_t>(part - 1)].get();
        try {
            threads.emplace_back(ListPart, dir, start(part), start(part + 1), part, std::cref(each));
        } catch (const std::system_error&) {
            ListPart(dir, start(part), start(part + 1), part, each);  // no thread to be had: listed here
        }
    }
    ListPart(first.get(), 0, start(1), 0, each);
    for (std::thread& thread : threads)
        thread.join();
    return true;
}

uint64_t ChangeStamp(const std::filesystem::path& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(info.st_mtim.tv_nsec) + 1;
}
