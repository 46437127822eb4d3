// The games Kivo finds on Linux and other POSIX systems.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "launch/launch.h"

namespace {
// `text` as a shell word the player can paste into a terminal.
std::string ShellWord(const std::string& text)
{
    std::string word = "'";
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}
}  // namespace

bool IsFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string WhyItCannotRun(const std::string& program)
{
    if (access(program.c_str(), X_OK) == 0)
        return {};
    const int error = errno;
    struct stat info {};
    // Unpacking some archives, or a download (an AppImage), leaves a program without it.
    if (stat(program.c_str(), &info) == 0 && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
        return "it is not marked as a program (no execute permission): allow it to run as a program in its "
               "Properties (Permissions), or in a terminal: chmod +x " +
               ShellWord(program);
    return std::strerror(error);
}

std::string WhyNoGameProgram(const std::string& program)
{
    struct stat info {};
    if (stat(program.c_str(), &info) != 0)
        return "it is not there";
    if (S_ISDIR(info.st_mode))
        return "it is a folder: choose the game's program in it";
    if (!S_ISREG(info.st_mode))
        return "it is no program's file";
    // Execute permission for this user, as the game's start needs it.
    if (access(program.c_str(), X_OK) != 0)
        return "it is not marked as a program. Let it run as a program in its properties in the file manager "
               "(or in a terminal: chmod +x and its name), then choose it again";
    return {};
}

std::string_view GameProgramFilter()
{
    // A program on Linux has no name of its own kind: every file is shown, and the choice checked.
    using namespace std::string_view_literals;
    return "All files\0*\0"sv;
}

const std::vector<std::string>& EngineNames()
{
    // oDFe, Quake3e, ioquake3 (and its older name), as their releases name them; case matters.
    static const std::vector<std::string> names{"oDFe.x64",    "oDFe.vk.x64",     "quake3e.x64",
                                                "quake3e-vulkan.x64", "quake3e.aarch64", "ioquake3",
                                                "ioquake3.x86_64"};
    return names;
}

std::vector<std::string> EngineFixedPaths()
{
    // Debian's ioquake3 package keeps its engine off the search path; the ioquake3 Flatpak
    // exports a launcher that takes the game's arguments as they are, for the player's
    // own installation, then the system's.
    std::vector<std::string> paths{"/usr/lib/ioquake3/ioquake3"};
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        paths.push_back(std::string(home) + "/.local/share/flatpak/exports/bin/org.ioquake3.ioquake3");
    paths.push_back("/var/lib/flatpak/exports/bin/org.ioquake3.ioquake3");
    return paths;
}

std::string WithExecutableSuffix(const std::string& path)
{
    return path;
}

std::string FindProgram(const std::string& name)
{
    if (IsFile("./" + name))
        return "./" + name;
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (IsFile(candidate))
            return candidate;
        start = end + 1;
    }
    return std::string();
}
