// The games Kivo finds on Linux and other POSIX systems.
#include <sys/stat.h>
#include <unistd.h>

#include "launch/launch.h"

bool IsProgramFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

const std::vector<std::string>& EngineNames()
{
    // oDFe, Quake3e, ioquake3 (and its older name), as their releases name them; case matters.
    static const std::vector<std::string> names{"oDFe.x64",    "oDFe.vk.x64",     "quake3e.x64",
                                                "quake3e-vulkan.x64", "quake3e.aarch64", "ioquake3",
                                                "ioquake3.x86_64"};
    return names;
}

const std::vector<std::string>& EngineFixedPaths()
{
    // Debian's ioquake3 package keeps its engine off the search path.
    static const std::vector<std::string> paths{"/usr/lib/ioquake3/ioquake3"};
    return paths;
}

std::string WithExecutableSuffix(const std::string& path)
{
    return path;
}
