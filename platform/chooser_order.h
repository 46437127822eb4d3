// The chooser's order and its letter jumps: case-blind for the ASCII letters
// only, whatever the locale, so that the Generate pass's sort and the sorted
// drop-down agree byte for byte (the fill's fast path relies on it); and the
// names a pass hands to the chooser.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

inline unsigned char AsciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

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
    ChooserNames(std::string texts, std::vector<uint32_t> starts)
        : m_texts(std::move(texts)), m_starts(std::move(starts))
    {
    }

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

    // Puts the names in the chooser's order. The names are split by their folded
    // first byte, in place; a group of more than kKeyedMost is split again by its next
    // byte, and so on. Within a group of fewer, twelve bytes from where its names
    // start to differ, folded once per name into two numbers, decide most of it:
    // the first eight are sorted by their bytes (a radix sort, a byte at a time from
    // the last, passing over the bytes they all share), and names of the same eight
    // by the next four, then whole. A name's text is far from its neighbours' in
    // memory: each look at it waits. The groups of the first split are sorted on two
    // threads, each with room for one group's keys only, used again by its next: a
    // million names take little more memory than a few thousand do.
    void Sort()
    {
        Scratch scratch;
        SortGroup(m_starts.data(), m_starts.size(), 0, scratch, true);
    }

private:
    static constexpr size_t kKeyedMost = 3 << 14;  // 1.5 MiB of keys for a group
    static constexpr size_t kAhead = 16;           // how many names ahead a name's text is asked of memory
    // Twelve bytes of a name folded, from where the names of its group start to differ, and where it starts.
    struct Keyed {
        uint64_t prefix;  // the first eight
        uint32_t next;    // the next four
        uint32_t start;
    };
    struct Scratch {
        std::vector<Keyed> keyed;
        std::vector<Keyed> spare;
    };

    // The `count` names at `starts`, whose first `depth` bytes are the same when
    // folded, put in order; `shared`: the groups it is split into by a thread of its own too.
    void SortGroup(uint32_t* starts, size_t count, size_t depth, Scratch& scratch, bool shared)
    {
        const char* texts = m_texts.data();
        for (;; ++depth) {
            if (count <= kKeyedMost) {
                SortKeyed(starts, count, depth, scratch);
                return;
            }
            // The folded byte at `depth` of each name, beside it while the names are moved into their groups.
            std::vector<unsigned char> bytes(count);
            size_t begins[257] = {};
            for (size_t i = 0; i < count; ++i) {
                if (i + kAhead < count)
                    __builtin_prefetch(texts + starts[i + kAhead] + depth);
                ++begins[(bytes[i] = AsciiLower(static_cast<unsigned char>(texts[starts[i] + depth]))) + 1];
            }
            if (begins[bytes[0] + 1] == count && bytes[0] != '\0')
                continue;  // a byte they all share
            for (int b = 0; b < 256; ++b)
                begins[b + 1] += begins[b];
            size_t next[256];
            std::copy(begins, begins + 256, next);
            for (int b = 0; b < 256; ++b) {
                // Each name that stands in group b's room and is not of it changes places with one where it belongs.
                while (next[b] < begins[b + 1]) {
                    const unsigned char at = bytes[next[b]];
                    if (at == b) {
                        ++next[b];
                        continue;
                    }
                    std::swap(starts[next[b]], starts[next[at]]);
                    std::swap(bytes[next[b]], bytes[next[at]]);
                    ++next[at];
                }
            }
            bytes = std::vector<unsigned char>();
            // The names that end here are the same but for case: by their bytes.
            std::sort(starts, starts + begins[1],
                      [texts](uint32_t a, uint32_t b) { return std::strcmp(texts + a, texts + b) < 0; });
            std::atomic<int> taken{1};
            const auto sortGroups = [&](Scratch& room) {
                for (int b; (b = taken++) < 256;)
                    SortGroup(starts + begins[b], begins[b + 1] - begins[b], depth + 1, room, false);
            };
            std::thread helper;
            try {
                if (shared)
                    helper = std::thread([&sortGroups] {
                        Scratch room;
                        sortGroups(room);
                    });
            } catch (const std::system_error&) {
                // No thread to be had: this one sorts them all.
            }
            sortGroups(scratch);
            if (helper.joinable())
                helper.join();
            return;
        }
    }

    // SortGroup for at most kKeyedMost names, by their folded keys.
    void SortKeyed(uint32_t* starts, size_t count, size_t depth, Scratch& scratch) const
    {
        std::vector<Keyed>& keyed = scratch.keyed;
        std::vector<Keyed>& spare = scratch.spare;
        if (count < 2)
            return;
        const char* texts = m_texts.data();
        keyed.resize(count);
        spare.resize(count);
        uint64_t varies = 0;  // the prefixes' bits that are not the same in all
        // The names are asked of memory a few ahead, so that their waits overlap.
        for (size_t i = 0; i < count; ++i) {
            if (i + kAhead < count)
                __builtin_prefetch(texts + starts[i + kAhead] + depth);
            const char* text = texts + starts[i] + depth;
            const uint64_t prefix = Folded(text, 8);
            keyed[i] = {prefix, (prefix & 0xFF) != 0 ? static_cast<uint32_t>(Folded(text + 8, 4)) : 0, starts[i]};
            varies |= prefix ^ keyed[0].prefix;
        }
        Keyed* from = keyed.data();
        Keyed* to = spare.data();
        for (int shift = 0; shift < 64; shift += 8) {
            if ((varies >> shift & 0xFF) != 0 && RadixPass(from, to, count, shift))
                std::swap(from, to);
        }
        for (Keyed* first = from; first != from + count;) {
            Keyed* const end =
                std::find_if(first, from + count, [&](const Keyed& k) { return k.prefix != first->prefix; });
            if (end - first > 1)
                std::sort(first, end, [texts](const Keyed& a, const Keyed& b) {
                    return a.next != b.next ? a.next < b.next : ChooserLessZeroEnded(texts + a.start, texts + b.start);
                });
            first = end;
        }
        for (size_t i = 0; i < count; ++i)
            starts[i] = from[i].start;
    }

    // The `count` names at `from` put in order of their prefixes' byte at `shift` at
    // `to`, keeping the order they had where it is the same; false, with nothing
    // moved, when all have the same one.
    static bool RadixPass(const Keyed* from, Keyed* to, size_t count, int shift)
    {
        const auto byte = [shift](const Keyed& k) { return static_cast<unsigned>(k.prefix >> shift) & 0xFF; };
        size_t starts[257] = {};
        for (size_t i = 0; i < count; ++i)
            ++starts[byte(from[i]) + 1];
        if (starts[byte(from[0]) + 1] == count)
            return false;
        for (int b = 0; b < 256; ++b)
            starts[b + 1] += starts[b];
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
