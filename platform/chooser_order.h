// The chooser's order and its letter jumps: case-blind for the ASCII letters
// only, whatever the locale, so that the Generate pass's sort and the sorted
// drop-down agree byte for byte (the fill's fast path relies on it).
#pragma once

#include <algorithm>
#include <string>

inline unsigned char AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Texts equal but for case keep a stable order all the same: by their bytes.
inline bool ChooserLess(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = AsciiLower(static_cast<unsigned char>(a[i]));
        const unsigned char cb = AsciiLower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Whether a typed character jumps to `entry`: its first byte, case-blind as above.
inline bool StartsWithTyped(const std::string& entry, char typed)
{
    return !entry.empty() &&
           AsciiLower(static_cast<unsigned char>(entry[0])) == AsciiLower(static_cast<unsigned char>(typed));
}
