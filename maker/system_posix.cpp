// kivo-maplist's folders, environment and command line on a POSIX system.
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>

#include "maker/system.h"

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

bool IdentifyFile(const std::filesystem::path& path, FileIdentity& identity)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    const auto nanoseconds = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    // The change time moves with every write, rename and `touch`, which the write time need not.
    identity = {nanoseconds(st.st_mtim), nanoseconds(st.st_ctim), static_cast<uint64_t>(st.st_size),
                static_cast<uint64_t>(st.st_ino)};
    return true;
}

bool ProcessRuns(uint32_t id) { return ::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM; }
