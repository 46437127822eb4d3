// The chooser's order and its letter jumps: case-blind for the ASCII letters
// only, whatever the locale, so that the Generate pass's sort and the sorted
// drop-down agree byte for byte (the fill's fast path relies on it); and the
// names a pass hands to the chooser.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline unsigned char AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Texts equal but for case keep a stable order all the same: by their bytes.
inline bool ChooserLess(std::string_view a, std::string_view b)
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

// ChooserLess for texts ended by a zero byte (and without one inside), read once:
// the end of a text, its zero, sorts before any byte of a longer one.
inline bool ChooserLessZeroEnded(const char* a, const char* b)
{
    for (size_t i = 0;; ++i) {
        const unsigned char ca = AsciiLower(static_cast<unsigned char>(a[i]));
        const unsigned char cb = AsciiLower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
        if (ca == '\0')
            return std::strcmp(a, b) < 0;  // equal but for case
    }
}

// Whether a typed character jumps to `entry`: its first byte, case-blind as above.
inline bool StartsWithTyped(std::string_view entry, char typed)
{
    return !entry.empty() &&
           AsciiLower(static_cast<unsigned char>(entry[0])) == AsciiLower(static_cast<unsigned char>(typed));
}

// Names without zero bytes, kept as one block of text with where each starts:
// a million of them cost their bytes and one 4-byte number each, not a string
// object each. The block holds less than 4 GiB.
class ChooserNames {
public:
    ChooserNames() = default;
    // Takes names already made: each ends with a zero byte in `texts`, and starts where `starts` says.
    ChooserNames(std::string texts, std::vector<uint32_t> starts) : m_texts(std::move(texts)), m_starts(std::move(starts)) {}

    void Add(std::string_view name)
    {
        m_starts.push_back(static_cast<uint32_t>(m_texts.size()));
        m_texts.append(name);
        m_texts.push_back('\0');
    }
    size_t size() const { return m_starts.size(); }
    bool empty() const { return m_starts.empty(); }
    size_t TextBytes() const { return m_texts.size(); }
    void clear()
    {
        m_texts.clear();
        m_starts.clear();
    }
    const char* c_str(size_t i) const { return m_texts.data() + m_starts[i]; }
    std::string_view operator[](size_t i) const { return c_str(i); }

    // Puts the names in the chooser's order. The first twelve bytes, folded once per
    // name into two numbers as the names are read in order, are sorted by their bytes
    // (a radix sort, a byte at a time from the last, passing over a byte that all
    // share); only names of the same twelve are then compared whole. A name's text
    // is far from its neighbours' in memory, and each look at it waits for memory.
    void Sort()
    {
        struct Keyed {
            uint64_t prefix;  // bytes 0 to 7
            uint32_t next;    // bytes 8 to 11
            uint32_t start;
        };
        std::vector<Keyed> keyed(m_starts.size());
        for (size_t i = 0; i < keyed.size(); ++i) {
            const char* text = c_str(i);
            const uint64_t prefix = Folded(text, 8);
            keyed[i] = {prefix, (prefix & 0xFF) != 0 ? static_cast<uint32_t>(Folded(text + 8, 4)) : 0, m_starts[i]};
        }
        // The starts are made again from the sorted keys: the sort's second array takes their room.
        m_starts = std::vector<uint32_t>();
        std::vector<Keyed> sorted(keyed.size());
        for (int pass = 0; pass < 12; ++pass) {
            const auto byte = [pass](const Keyed& k) {
                return static_cast<unsigned>(pass < 4 ? k.next >> 8 * pass : k.prefix >> 8 * (pass - 4)) & 0xFF;
            };
            size_t counts[256] = {};
            for (const Keyed& k : keyed)
                ++counts[byte(k)];
            if (keyed.empty() || counts[byte(keyed[0])] == keyed.size())
                continue;
            size_t at = 0;
            for (size_t& count : counts)
                at += std::exchange(count, at);
            for (const Keyed& k : keyed)
                sorted[counts[byte(k)]++] = k;
            keyed.swap(sorted);
        }
        sorted = std::vector<Keyed>();
        const char* texts = m_texts.data();
        const auto same = [](const Keyed& a, const Keyed& b) { return a.prefix == b.prefix && a.next == b.next; };
        for (auto first = keyed.begin(); first != keyed.end();) {
            const auto end = std::find_if(first, keyed.end(), [&](const Keyed& k) { return !same(k, *first); });
            if (end - first > 1)
                std::sort(first, end, [texts](const Keyed& a, const Keyed& b) {
                    return ChooserLessZeroEnded(texts + a.start, texts + b.start);
                });
            first = end;
        }
        m_starts.resize(keyed.size());
        for (size_t i = 0; i < keyed.size(); ++i)
            m_starts[i] = keyed[i].start;
    }

private:
    // Up to `bytes` (at most 8) bytes of a text folded as ChooserLess folds them, the
    // first the highest; a shorter text is filled with zero bytes, which sort before any other.
    static uint64_t Folded(const char* text, int bytes)
    {
        uint64_t key = 0;
        int i = 0;
        for (; i < bytes && text[i] != '\0'; ++i)
            key = key << 8 | AsciiLower(static_cast<unsigned char>(text[i]));
        return i == 0 ? 0 : key << (8 * (bytes - i));
    }

    std::string m_texts;
    std::vector<uint32_t> m_starts;
};
