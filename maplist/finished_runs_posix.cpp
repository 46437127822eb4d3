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

// Hands on the names of `fd`'s folder from position `from` until the position to go
// on from reaches `to`, where the next part begins; closes `fd`. A position that
// cannot be sought (a folder not sorted by hash, whose positions are its bytes) is
// past every name, all of which are in the first part.
void ListPart(int fd, off_t from, off_t to, int part, const NameSink& each)
{
    if (from != 0 && lseek(fd, from, SEEK_SET) != from) {
        close(fd);
        return;
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(fdopendir(fd), &closedir);
    if (!dir) {
        close(fd);
        return;
    }
    for (off_t at = from; at < to;) {
        const dirent* entry = readdir(dir.get());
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
    std::vector<int> fds{fd};  // one for each part
    for (int part = 1, parts = Parts(fd); part < parts; ++part) {
        const int partFd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (partFd < 0) {
            // Read in one part then.
            std::for_each(fds.begin() + 1, fds.end(), close);
            fds.resize(1);
            break;
        }
        fds.push_back(partFd);
    }
    const off_t end = std::numeric_limits<off_t>::max();
    const int parts = static_cast<int>(fds.size());
    const auto start = [&](int part) { return part < parts ? static_cast<off_t>(end / parts * part) : end; };
    std::vector<std::thread> threads;
    for (int part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(ListPart, fds[part], start(part), start(part + 1), part, std::cref(each));
        } catch (const std::system_error&) {
            ListPart(fds[part], start(part), start(part + 1), part, each);  // no thread to be had: listed here
        }
    }
    ListPart(fd, 0, start(1), 0, each);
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
