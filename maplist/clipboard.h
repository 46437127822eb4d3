#pragma once

#include "platform/winapi.h"

// Puts `text` on the clipboard as plain 8-bit text, `owner` becoming its owner.
// When another program holds the clipboard for more than a quarter of a second
// nothing is copied and nothing said.
void CopyToClipboard(HWND owner, const char* text);
