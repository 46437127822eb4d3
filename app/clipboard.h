// Copying a map name to the clipboard.
#pragma once

#include "platform/winapi.h"

// Puts `text` on the clipboard as plain 8-bit text, `owner` becoming its owner.
// False, with the clipboard as it was, when another program holds it for more
// than a quarter of a second or the system refuses the text.
bool CopyToClipboard(HWND owner, const char* text);
