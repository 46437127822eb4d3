// Replacing text as the system's ANSI code page divides it into characters.
#include "common/code_page.h"

#include <cstddef>
#include <cstring>

#include "platform/winapi.h"

namespace {
// Whether the system's ANSI code page has double-byte characters at all; it is
// fixed for the life of the process.
bool CodePageHasLeadBytes()
{
    static const bool any = [] {
        for (int c = 0x80; c <= 0xFF; ++c) {
            if (IsDBCSLeadByte(static_cast<BYTE>(c)))
                return true;
        }
        return false;
    }();
    return any;
}

bool SystemLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }
}  // namespace

int ReplaceByCharacters(std::string& text, const char* oldText, const char* newText, bool (*isLeadByte)(unsigned char))
{
    size_t found = oldText == nullptr || *oldText == '\0' ? std::string::npos : text.find(oldText);
    if (found == std::string::npos)
        return 0;
    // Copies, as either may point into the text, which is written over.
    const std::string old = oldText;
    const std::string replacement = newText ? newText : "";
    const size_t oldLength = old.size();
    const size_t newLength = replacement.size();
    // A replacement no longer than what it replaces is written over the text itself.
    const bool inPlace = newLength <= oldLength;
    std::string grown;
    size_t written = 0;  // in place: the length of the result so far
    const auto emit = [&](const char* bytes, size_t n) {
        if (inPlace) {
            std::memmove(text.data() + written, bytes, n);
            written += n;
        } else {
            grown.append(bytes, n);
        }
    };
    int count = 0;
    size_t taken = 0;   // the text before it is in the result
    size_t walked = 0;  // a character starts here, as the walk from the start sees them
    while (found != std::string::npos) {
        // Only a match where a character starts counts: step from character to
        // character up to it, where a double-byte character may hide its start.
        if (isLeadByte != nullptr) {
            while (walked < found) {
                const auto c = static_cast<unsigned char>(text[walked]);
                walked += (c >= 0x80 && isLeadByte(c) && walked + 1 < text.size()) ? 2 : 1;
            }
        }
        if (isLeadByte != nullptr && walked != found) {
            found = text.find(old, walked);
            continue;
        }
        emit(text.data() + taken, found - taken);
        emit(replacement.data(), newLength);
        ++count;
        taken = walked = found + oldLength;
        found = text.find(old, taken);
    }
    emit(text.data() + taken, text.size() - taken);
    if (inPlace)
        text.resize(written);
    else
        text.swap(grown);
    return count;
}

int ReplaceInCodePage(std::string& text, const char* oldText, const char* newText)
{
    return ReplaceByCharacters(text, oldText, newText, CodePageHasLeadBytes() ? SystemLeadByte : nullptr);
}

size_t RemoveInCodePage(char* text, size_t length, std::string_view oldText)
{
    const size_t oldLength = oldText.size();
    if (oldLength == 0 || oldLength > length)
        return length;
    if (CodePageHasLeadBytes()) {
        std::string walked(text, length);
        ReplaceInCodePage(walked, std::string(oldText).c_str(), "");
        std::memcpy(text, walked.data(), walked.size());
        return walked.size();
    }
    // Each byte a character: every match counts. Matches are looked for at a byte of
    // `oldText` that is no letter or digit where it has one ("/" of "maps/"), which
    // few other places of a text hold.
    const auto common = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    size_t anchor = 0;
    while (anchor + 1 < oldLength && common(oldText[anchor]))
        ++anchor;
    if (common(oldText[anchor]))
        anchor = 0;
    const char* const end = text + length;
    const char* read = text;  // the text from here on is not written yet
    char* written = text;
    for (const char* at = text; end - at >= static_cast<ptrdiff_t>(oldLength);) {
        const char* hit = static_cast<const char*>(
            std::memchr(at + anchor, oldText[anchor], static_cast<size_t>(end - at) - oldLength + 1));
        if (hit == nullptr)
            break;
        at = hit - anchor;
        if (std::memcmp(at, oldText.data(), oldLength) != 0) {
            ++at;
            continue;
        }
        if (written != read)
            std::memmove(written, read, static_cast<size_t>(at - read));
        written += at - read;
        read = at += oldLength;
    }
    if (written != read)
        std::memmove(written, read, static_cast<size_t>(end - read));
    return static_cast<size_t>(written - text) + static_cast<size_t>(end - read);
}


std::string CodePageToUtf8(std::string_view text)
{
#ifdef _WIN32
    const int size = static_cast<int>(text.size());
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), static_cast<int>(wide.size()));
    return Utf8Text(wide);
#else
    return std::string(text);
#endif
}
