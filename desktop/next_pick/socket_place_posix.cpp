// Where the socket of `kivo --next` is (socket_place.h). Another user may make folders in
// /tmp, and a runtime folder may be set up loosely: each folder is looked at itself
// (lstat, no symbolic link followed) before a socket is made or sought in it, and one
// that is not this user's alone is passed over for the next, which such a user cannot
// take first: the last is in the user's own home.
#include "desktop/next_pick/socket_place.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kivo_desktop {

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool AllDigits(const std::string& text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0)
            return false;
    }
    return true;
}

// Why `folder` is not this user's alone; empty when it is. `make`: created first when missing.
std::string Refusal(const std::string& folder, bool make)
{
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 &&
        !(make && errno == ENOENT && mkdir(folder.c_str(), 0700) == 0 && lstat(folder.c_str(), &st) == 0))
        return std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return "it is not a folder";
    if (st.st_uid != getuid())
        return "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return std::string("others may use it (mode ") + mode + ")";
    }
    return {};
}

// Why the entry at `path` is no socket of this user's; empty when it is one, or when there is none.
std::string ForeignEntry(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || (S_ISSOCK(st.st_mode) && st.st_uid == getuid()))
        return {};
    return "it holds " + path.substr(path.rfind('/') + 1) + ", which is not a socket of this user's";
}

std::string HostName()
{
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' ? name : "localhost";
}

}  // namespace

std::string DisplayKey(const std::string& display)
{
    // [protocol/][host]:number[.screen], as Xlib and xcb read it.
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return {};
    std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    if (const size_t dot = number.find('.'); dot != std::string::npos) {
        if (!AllDigits(number.substr(dot + 1)))
            return {};
        number.resize(dot);
    }
    if (!AllDigits(number))
        return {};
    number = std::to_string(std::strtoul(number.c_str(), nullptr, 10));  // ":02" is ":2"
    std::string protocol;
    if (const size_t slash = host.find('/'); slash != std::string::npos) {
        protocol = host.substr(0, slash);
        host.erase(0, slash + 1);
    }
    const bool local =
        protocol == "unix" || protocol == "local" || (protocol.empty() && (host.empty() || host == "unix"));
    if (local)
        return ":" + number;
    if (host.empty())
        host = "localhost";  // "tcp/:2": the network's way to this machine's display
    for (char& c : host)
        c = c == '/' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host + ":" + number;
}

SocketPlace FindSocketPlace(bool make)
{
    SocketPlace place;
    const std::string display = Env("DISPLAY");
    const std::string key = DisplayKey(display);
    if (key.empty()) {
        place.why = display.empty() ? "DISPLAY is not set, so no display says which Kivo to ask"
                                    : "DISPLAY (" + display + ") names no display";
        return place;
    }
    struct Folder {
        std::string path;
        std::string named;  // as the player is told it
        bool mayMake;
        std::string parent = {};  // made first when missing: ~/.cache
    };
    std::vector<Folder> folders;
    if (const std::string runtime = Env("XDG_RUNTIME_DIR"); !runtime.empty())
        folders.push_back({runtime, "$XDG_RUNTIME_DIR (" + runtime + ")", false});
    const std::string tmp = Env("TMPDIR").empty() ? "/tmp" : Env("TMPDIR");
    folders.push_back({tmp + "/kivo-" + std::to_string(getuid()), {}, true});
    if (const std::string home = Env("HOME"); !home.empty())
        folders.push_back({home + "/.cache/kivo-" + HostName(), {}, true, home + "/.cache"});
    std::string names;
    for (const Folder& folder : folders) {
        // A folder the listening side has not made (it used one before) is none to pass over.
        struct stat st {};
        if (!make && folder.mayMake && lstat(folder.path.c_str(), &st) != 0 && errno == ENOENT)
            continue;
        if (make && !folder.parent.empty())
            mkdir(folder.parent.c_str(), 0700);
        const std::string path = folder.path + "/kivo-next-" + key;
        std::string why = Refusal(folder.path, make && folder.mayMake);
        if (why.empty())
            why = ForeignEntry(path);
        if (why.empty() && path.size() >= sizeof(sockaddr_un::sun_path))
            why = "the socket's name would be too long";
        const std::string named = folder.named.empty() ? folder.path : folder.named;
        names += (names.empty() ? "" : ", ") + named;
        if (why.empty()) {
            place.path = path;
            return place;
        }
        place.refused.push_back("--next does not use " + named + ": " + why);
    }
    place.why = "none of " + names + " is a folder of this user's alone";
    return place;
}

}  // namespace kivo_desktop
