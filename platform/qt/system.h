// What the player is told on standard error (system.cpp): the desktop's hot key and
// clipboard, from the files that deal with them.
#pragma once

namespace kivo_qt {

// One line on standard error, after the program's name (TellPlayer).
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kivo_qt
