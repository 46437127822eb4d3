// The notice of a `kivo --next` that made no pick, where no terminal reads its line:
// the key was pressed in a game, most often, so the notice never takes the focus from
// it. A small window at the top right of the screen, over other windows, that goes by
// itself after kNoticeSeconds or at a click (notice_qt.cpp, notice_win32.cpp).
#pragma once

#include <string>

constexpr int kNoticeSeconds = 10;

// Shows `text` under the caption "Kivo" and returns once the notice has gone; false at
// once, showing nothing, while another such notice of this user is up on this display
// (on Windows, in this session): a key pressed again meanwhile adds no second one. On
// Linux the platform (KivoPlatform) is made first.
bool ShowLoneNotice(const std::string& text);
