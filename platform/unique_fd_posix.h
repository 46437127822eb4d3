// An open file descriptor, closed when its owner goes. Included only by the POSIX files.
#pragma once

#include <unistd.h>

#include "platform/unique_owner.h"

struct FileDescriptorTraits {
    using Value = int;
    static constexpr int kNone = -1;
    static bool Valid(int fd) { return fd >= 0; }
    static void Close(int fd) { close(fd); }
};
using UniqueFd = UniqueOwner<FileDescriptorTraits>;
