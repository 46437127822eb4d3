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
    // name into two numbers as the names are read in order, decide most of it: the
    // first eight are sorted by their bytes (a radix sort: the first byte over all
    // names, then the names of each first byte, few enough to stay in the
    // processor's cache, a byte at a time from the last, passing over the bytes they
    // all share), and names of the same eight by the next four, then whole. A
    // name's text is far from its neighbours' in memory: each look at it waits.
    void Sort()
    {
        std::vector<Keyed> keyed(m_starts.size());
        uint64_t varies = 0;  // the prefixes' bits that are not the same in all
        for (size_t i = 0; i < keyed.size(); ++i) {
            const char* text = c_str(i);
            const uint64_t prefix = Folded(text, 8);
            keyed[i] = {prefix, (prefix & 0xFF) != 0 ? static_cast<uint32_t>(Folded(text + 8, 4)) : 0, m_starts[i]};
            varies |= prefix ^ keyed[0].prefix;
        }
        // The starts are made again from the sorted keys: the sort's second array takes their room.
        m_starts = std::vector<uint32_t>();
        std::vector<Keyed> sorted(keyed.size());
        size_t groups[257] = {};
        if (!RadixPass(keyed.data(), sorted.data(), keyed.size(), 56, groups))
            sorted.swap(keyed);
        for (int group = 0; group < 256; ++group) {
            Keyed* from = sorted.data() + groups[group];
            Keyed* to = keyed.data() + groups[group];
            const size_t count = groups[group + 1] - groups[group];
            for (int shift = 0; shift < 56 && count > 1; shift += 8) {
                if ((varies >> shift & 0xFF) != 0 && RadixPass(from, to, count, shift, nullptr))
                    std::swap(from, to);
            }
            if (from != sorted.data() + groups[group])
                std::copy(from, from + count, sorted.data() + groups[group]);
        }
        keyed.swap(sorted);
        sorted = std::vector<Keyed>();
        const char* texts = m_texts.data();
        for (auto first = keyed.begin(); first != keyed.end();) {
            const auto end = std::find_if(first, keyed.end(), [&](const Keyed& k) { return k.prefix != first->prefix; });
            if (end - first > 1)
                std::sort(first, end, [texts](const Keyed& a, const Keyed& b) {
                    return a.next != b.next ? a.next < b.next : ChooserLessZeroEnded(texts + a.start, texts + b.start);
                });
            first = end;
        }
        m_starts.resize(keyed.size());
        for (size_t i = 0; i < keyed.size(); ++i)
            m_starts[i] = keyed[i].start;
    }

private:
    // A name's first twelve bytes folded, and where it starts.
    struct Keyed {
        uint64_t prefix;  // bytes 0 to 7
        uint32_t next;    // bytes 8 to 11
        uint32_t start;
    };
    // The `count` names at `from` put in order of their prefixes' byte at `shift` at
    // `to`, keeping the order they had where it is the same; false, with nothing
    // moved, when all have the same one. `groups` (257 numbers), when given, gets
    // where each byte's names begin.
    static bool RadixPass(const Keyed* from, Keyed* to, size_t count, int shift, size_t* groups)
    {
        const auto byte = [shift](const Keyed& k) { return static_cast<unsigned>(k.prefix >> shift) & 0xFF; };
        size_t starts[257] = {};
        for (size_t i = 0; i < count; ++i)
            ++starts[byte(from[i]) + 1];
        const bool one = count == 0 || starts[byte(from[0]) + 1] == count;
        for (int b = 0; b < 256; ++b)
            starts[b + 1] += starts[b];
        if (groups != nullptr)
            std::copy(starts, starts + 257, groups);
        if (one)
            return false;
        for (size_t i = 0; i < count; ++i)
            to[starts[byte(from[i])]++] = from[i];
        return true;
    }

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
