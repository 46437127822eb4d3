// Text in the system's ANSI code page, where a character may be two bytes: replacing
// as the framework's string does, which the list reader does to map names as well.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Replaces every occurrence of `oldText`, scanning left to right from character to
// character without looking back, with the lead bytes of double-byte characters as
// `isLeadByte` says (null: a code page without them, each byte a character); gives
// the number replaced.
int ReplaceByCharacters(std::string& text, const char* oldText, const char* newText, bool (*isLeadByte)(unsigned char));
// The same in the system's ANSI code page.
int ReplaceInCodePage(std::string& text, const char* oldText, const char* newText);
// ReplaceInCodePage(oldText, "") on the `length` bytes at `text`, written over them;
// gives the length left.
size_t RemoveInCodePage(char* text, size_t length, std::string_view oldText);

// Text in the system's ANSI code page (as the game writes its configuration) as
// UTF-8, as Kivo keeps file names; on a system whose code page is UTF-8, as it is.
std::string CodePageToUtf8(std::string_view text);
