// The desktop's clipboard as Kivo uses it: one text, put on every selection the desktop
// has. The Linux platform's Win32 clipboard (platform/qt/clipboard.cpp) stands on it;
// on Windows the system's clipboard is Win32's own, and the program calls it directly.
// Each desktop's part is a file of its own: the X11 selections through Qt
// (clipboard_x11.cpp, also Qt's clipboard of a window off the display), and a Wayland
// desktop's own selections through its clipboard-manager protocol (clipboard_wayland.cpp).
#pragma once

#include <string>

namespace kivo_desktop {

// Puts `bytes` on the desktop's clipboard and primary selection. The same text again
// while Kivo still serves it is no new change for the programs that watch them.
void SetClipboardText(const std::string& bytes);
// The clipboard's text: Kivo's own bytes while both selections still hold them, even
// bytes that are not UTF-8.
std::string ClipboardText();
// Empties the clipboard.
void ClearClipboard();

}  // namespace kivo_desktop
