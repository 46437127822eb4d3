// Where `kivo --next` and the Kivo it asks meet on Linux (socket_place_posix.cpp): which
// display DISPLAY names, and a folder of this user's alone for the socket.
#pragma once

#include <string>
#include <vector>

namespace kivo_desktop {

// The display DISPLAY names, one key for each way of spelling it: the screen is left
// out, and the local display N is ":N" whether written ":N", ":N.0", "unix:N" or
// "unix/:N". A display reached through a host's name, "localhost" too (ssh spells the
// display it forwards from another machine "localhost:10"), stays that host's, its name
// in small letters. Empty when `display` names no display.
std::string DisplayKey(const std::string& display);

// The socket of this user and display: in $XDG_RUNTIME_DIR, else ${TMPDIR:-/tmp}/kivo-UID,
// else ~/.cache/kivo-HOST, the first that is a folder of this user's alone (owned by the
// user, mode 0700, no symbolic link) without anything but a socket of the user's at the
// socket's name. `make` (the listening side) creates the last two when they are missing.
struct SocketPlace {
    std::string path;  // empty when there is no such folder, and `why` says why
    std::string why;
    std::vector<std::string> refused;  // each folder passed over, and why, a line each
};
SocketPlace FindSocketPlace(bool make);

}  // namespace kivo_desktop
