// Opening the map list's files on a POSIX system: regular files only, never waiting.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "maplist/maplist.h"
#include "platform/unique_fd_posix.h"

OpenedFile OpenRegularFile(const char* name, bool* missing)
{
    if (missing != nullptr)
        *missing = false;
    // The type first, so that a FIFO or a device is never opened; then, as it may
    // have been swapped meanwhile, an open that cannot block and the type again.
    struct stat info {};
    if (stat(name, &info) != 0) {
        if (missing != nullptr)
            *missing = errno == ENOENT;
        return nullptr;
    }
    if (!S_ISREG(info.st_mode))
        return nullptr;
    UniqueFd fd(open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (missing != nullptr)
            *missing = errno == ENOENT;
        return nullptr;
    }
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd.get(), F_SETFL, 0) != 0)
        return nullptr;
    std::FILE* file = fdopen(fd.get(), "rb");
    if (file != nullptr)
        fd.release();  // the stream closes it
    return OpenedFile(file);
}
