// Reading the compiled resources: templates, strings, icons, bitmaps.
#include "platform/winapi/resources.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace res {
namespace {

// Reads the little-endian layout of a resource file or template.
class Reader {
public:
    explicit Reader(std::string_view data, size_t pos = 0) : m_data(data), m_pos(pos) {}
    bool ok() const { return m_ok; }
    size_t pos() const { return m_pos; }
    // Counts from the start of m_data, so the view must begin where the format counts from. With
    // `to` 4, position 42 becomes (42 + 3) / 4 * 4 = 44, and 44 stays 44. It may step past the
    // end; Need notices that at the next read.
    void Align(size_t to) { m_pos = (m_pos + to - 1) / to * to; }
    void Skip(size_t n) { Need(n) ? void(m_pos += n) : void(); }

    uint16_t U16()
    {
        if (!Need(2))
            return 0;
        const auto* p = reinterpret_cast<const unsigned char*>(m_data.data() + m_pos);
        m_pos += 2;
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    }
    // The low half is read in a statement of its own, because C++ does not fix which operand of |
    // is evaluated first.
    uint32_t U32()
    {
        const uint32_t low = U16();
        return low | static_cast<uint32_t>(U16()) << 16;
    }

    // A name or text that is either an ordinal (0xFFFF then the number) or a zero-ended UTF-16 string.
    void NameOrOrdinal(std::string& text, int& ordinal)
    {
        text.clear();
        ordinal = -1;
        const uint16_t first = U16();
        if (first == 0xFFFF) {
            ordinal = U16();
            return;
        }
        for (uint16_t c = first; m_ok && c != 0; c = U16())
            AppendUtf8(text, c);
    }
    std::string Text()
    {
        std::string text;
        for (uint16_t c = U16(); m_ok && c != 0; c = U16())
            AppendUtf8(text, c);
        return text;
    }

    // Picks the length by range: 0xE9 becomes the two bytes C3 A9, 0x20AC the three bytes E2 82
    // AC.
    static void AppendUtf8(std::string& out, uint32_t c)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

private:
    // A failure sticks: every later read gives 0, so a caller can read a run of fields and ask
    // ok() once. The position is compared first, since Align can leave it beyond the end, where
    // size - position would wrap to a huge number.
    bool Need(size_t n)
    {
        if (m_pos > m_data.size() || n > m_data.size() - m_pos)
            m_ok = false;
        return m_ok;
    }
    std::string_view m_data;
    size_t m_pos;
    bool m_ok = true;
};

// The order is that of the class ordinals, 0x80 for Button to 0x85 for ComboBox; ParseDialog
// indexes with the ordinal less 0x80.
const std::string_view kClassNames[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};

}  // namespace

// Walks the entries from the front and returns the first match, as a view into `resFile`: it is
// good only while those bytes live.
std::optional<std::string_view> Find(std::string_view resFile, uint16_t type, uint16_t name)
{
    size_t pos = 0;
    while (pos + 8 <= resFile.size()) {
        Reader r(resFile, pos);
        const uint32_t dataSize = r.U32();
        const uint32_t headerSize = r.U32();
        std::string text;
        int entryType = -1;
        int entryName = -1;
        r.NameOrOrdinal(text, entryType);
        r.NameOrOrdinal(text, entryName);
        const size_t dataStart = pos + headerSize;
        // The data size is held against what remains after the header, so no sum of the two is
        // needed. The minimum of 8 also makes each round move `pos` forward; with both sizes 0 the
        // loop would never end.
        if (!r.ok() || headerSize < 8 || dataStart > resFile.size() || dataSize > resFile.size() - dataStart)
            return std::nullopt;
        if (entryType == type && entryName == name)
            return resFile.substr(dataStart, dataSize);
        // Entries start on multiples of 4: a header of 32 bytes at 0 with 5 bytes of data puts the
        // next entry at (32 + 5 + 3) / 4 * 4 = 40.
        pos = (dataStart + dataSize + 3) / 4 * 4;
    }
    return std::nullopt;
}

std::optional<std::string> String(std::string_view resFile, unsigned id)
{
    // Strings lie in blocks of 16, numbered from 1: id 100 is in block 100 / 16 + 1 = 7, at place
    // 100 % 16 = 4.
    const auto block = Find(resFile, kString, static_cast<uint16_t>(id / 16 + 1));
    if (!block)
        return std::nullopt;
    Reader r(*block);
    for (unsigned i = 0; i < 16 && r.ok(); ++i) {
        const uint16_t length = r.U16();
        if (i == id % 16) {
            std::string text;
            for (uint16_t n = 0; n < length && r.ok(); ++n)
                Reader::AppendUtf8(text, r.U16());
            // A block keeps all 16 places, so an id without a string shows as length 0 and counts
            // as missing.
            if (!r.ok() || length == 0)
                return std::nullopt;
            return text;
        }
        // The length counts UTF-16 units, two bytes each.
        r.Skip(2u * length);
    }
    return std::nullopt;
}

std::optional<DialogTemplate> ParseDialog(std::string_view data)
{
    Reader r(data);
    DialogTemplate dialog;
    if (r.U16() != 1 || r.U16() != 0xFFFF)
        return std::nullopt;  // only extended templates
    r.U32();  // help id
    dialog.exStyle = r.U32();
    dialog.style = r.U32();
    const uint16_t count = r.U16();
    dialog.x = static_cast<int16_t>(r.U16());
    dialog.y = static_cast<int16_t>(r.U16());
    dialog.cx = static_cast<int16_t>(r.U16());
    dialog.cy = static_cast<int16_t>(r.U16());
    std::string ignored;
    int ordinal = -1;
    r.NameOrOrdinal(ignored, ordinal);  // menu
    r.NameOrOrdinal(ignored, ordinal);  // window class
    dialog.caption = r.Text();
    constexpr uint32_t kSetFont = 0x40;
    // The font fields exist only when this bit is set; reading them regardless would shift all the
    // items that follow.
    if (dialog.style & kSetFont) {
        dialog.fontPoints = r.U16();
        r.U16();   // weight
        r.U16();   // italic, character set
        dialog.fontName = r.Text();
    }
    for (uint16_t i = 0; i < count && r.ok(); ++i) {
        // Each item starts on a multiple of 4 from the template's start, whatever length the texts
        // before it had.
        r.Align(4);
        DialogItem item;
        r.U32();  // help id
        item.exStyle = r.U32();
        item.style = r.U32();
        item.x = static_cast<int16_t>(r.U16());
        item.y = static_cast<int16_t>(r.U16());
        item.cx = static_cast<int16_t>(r.U16());
        item.cy = static_cast<int16_t>(r.U16());
        item.id = static_cast<int32_t>(r.U32());
        int classOrdinal = -1;
        r.NameOrOrdinal(item.className, classOrdinal);
        if (classOrdinal >= 0x80 && classOrdinal <= 0x85)
            item.className = kClassNames[classOrdinal - 0x80];
        // Class names compare without regard to case; the predefined ones get their usual spelling.
        for (std::string_view known : kClassNames) {
            if (item.className.size() == known.size() &&
                std::equal(known.begin(), known.end(), item.className.begin(),
                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
                item.className = known;
        }
        r.NameOrOrdinal(item.text, item.textOrdinal);
        r.Skip(r.U16());  // creation data
        dialog.items.push_back(item);
    }
    // One short read anywhere rejects the whole dialog, including items already added, whose last
    // fields may be zeros.
    if (!r.ok())
        return std::nullopt;
    return dialog;
}

std::optional<std::string_view> IconImage(std::string_view resFile, uint16_t groupId, int size)
{
    const auto group = Find(resFile, kGroupIcon, groupId);
    if (!group)
        return std::nullopt;
    Reader r(*group);
    r.U16();
    r.U16();
    const uint16_t count = r.U16();
    int best = -1;
    int bestDistance = 1 << 30;
    for (uint16_t i = 0; i < count && r.ok(); ++i) {
        const int width = static_cast<unsigned char>((*group)[r.pos()]);
        // An entry is 14 bytes: the width is the first of the 12 passed here, and the image's id
        // is the last two.
        r.Skip(12);
        const uint16_t id = r.U16();
        // A width byte of 0 stands for 256. On a tie the earlier entry wins: for size 24, widths
        // 16 and 32 are both 8 away.
        const int distance = std::abs((width == 0 ? 256 : width) - size);
        if (r.ok() && distance < bestDistance) {
            bestDistance = distance;
            best = id;
        }
    }
    if (best < 0)
        return std::nullopt;
    return Find(resFile, kIcon, static_cast<uint16_t>(best));
}

}  // namespace res
