// Reading the map list file and turning its text into map names.
#include "maplist/maplist.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "common/code_page.h"
#include "files/file.h"

namespace {
constexpr size_t kHashSlice = 1 << 16;

size_t HashWithSlice(size_t hash, std::string_view slice)
{
    return hash * 1000003u ^ std::hash<std::string_view>()(slice);
}
}  // namespace

bool TextModeReader::Refill()
{
    static_assert(sizeof m_buffer == kHashSlice, "a file's slices are those of its hash");
    if (m_file != nullptr) {
        m_length = std::fread(m_buffer, 1, sizeof m_buffer, m_file);
    } else if (m_source != nullptr) {
        m_length = m_source->ReadUpTo(m_offset, m_buffer, sizeof m_buffer);
        m_offset += m_length;
        if (m_length > 0)
            m_hash = HashWithSlice(m_hash, std::string_view(reinterpret_cast<const char*>(m_buffer), m_length));
    } else {
        return false;
    }
    m_pos = 0;
    return m_length > 0;
}

size_t TextModeReader::HashToEnd(size_t& size)
{
    while (m_source != nullptr && m_length == sizeof m_buffer && Refill()) {
    }
    size = static_cast<size_t>(m_offset);
    return m_hash;
}

int TextModeReader::RawByte()
{
    if (m_pos == m_length && !Refill())
        return -1;
    return m_data[m_pos++];
}

int TextModeReader::PeekByte()
{
    const int c = RawByte();
    if (c >= 0)
        --m_pos;
    return c;
}

int TextModeReader::Next()
{
    if (m_ended)
        return -1;
    int c = RawByte();
    if (c == '\r' && PeekByte() == '\n')
        c = RawByte();
    if (c == 0x1A || c < 0) {
        m_ended = true;
        return -1;
    }
    return c;
}

void TextModeReader::SkipByteOrderMark()
{
    static const unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
    if (m_pos == 0 && m_length == 0)
        Refill();
    if (m_pos == 0 && m_length >= sizeof kMark && std::memcmp(m_data, kMark, sizeof kMark) == 0)
        m_pos = sizeof kMark;
}

bool TextModeReader::ReadPiece(char* buffer, int size)
{
    int n = 0;
    while (n < size - 1) {
        // Bytes that the text-mode rules leave as they are, copied straight from the buffer.
        if (!m_ended && m_pos < m_length) {
            const unsigned char* const data = m_data;
            const size_t end = std::min(m_length, m_pos + static_cast<size_t>(size - 1 - n));
            // The run ends at the first LF, CR or 0x1A, or at `end`.
            size_t i = end;
            for (const int stop : {int{'\n'}, int{'\r'}, 0x1A}) {
                if (const void* at = std::memchr(data + m_pos, stop, i - m_pos))
                    i = static_cast<size_t>(static_cast<const unsigned char*>(at) - data);
            }
            // CR LF with both in the buffer ends the line as LF does; one cut by the
            // buffer's end, a lone CR and 0x1A take the way through Next.
            const bool crLf = i < end && data[i] == '\r' && i + 1 < m_length && data[i + 1] == '\n';
            const bool lineEnd = i < end && data[i] == '\n';
            if (lineEnd)
                ++i;
            std::memcpy(buffer + n, data + m_pos, i - m_pos);
            n += static_cast<int>(i - m_pos);
            m_pos = i;
            if (crLf) {
                buffer[n++] = '\n';
                m_pos += 2;
            }
            if (lineEnd || crLf) {
                buffer[n] = '\0';
                return true;
            }
        }
        if (n == size - 1)
            break;
        const int c = Next();
        if (c < 0)
            break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[n] = '\0';
    return n > 0;
}

bool TextModeReader::LineAhead(std::string_view& body, size_t& size) const
{
    if (m_ended || m_pos >= m_length)
        return false;
    const unsigned char* const at = m_data + m_pos;
    const size_t room = std::min<size_t>(m_length - m_pos, kPlainLineMost + 2);
    const auto* lineFeed = static_cast<const unsigned char*>(std::memchr(at, '\n', room));
    if (lineFeed == nullptr)
        return false;
    size_t length = static_cast<size_t>(lineFeed - at);
    size = length + 1;
    if (length > 0 && at[length - 1] == '\r')
        --length;  // CR LF reads as LF
    if (length > kPlainLineMost)
        return false;
    body = std::string_view(reinterpret_cast<const char*>(at), length);
    return true;
}

namespace {
// Most lines are "maps/NAME.bsp". When the only '/' and '.' of a piece in ASCII are
// those of that prefix and suffix, the removals take exactly them off: no other
// removal has a '/' or '.' to match, and no ASCII byte leads a double-byte
// character. `body` is the piece without its line end; true with the name then,
// false for the removals to decide.
// A zero byte or 0x1A in a name is no common name either: a line read in place
// needs no other look for them.
bool CommonName(std::string_view body, std::string_view& name)
{
    static constexpr std::string_view kPrefix = "maps/";
    static constexpr std::string_view kSuffix = ".bsp";
    if (body.size() < kPrefix.size() + kSuffix.size() || body.compare(0, kPrefix.size(), kPrefix) != 0 ||
        body.compare(body.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return false;
    name = body.substr(kPrefix.size(), body.size() - kPrefix.size() - kSuffix.size());
    // One table look a byte.
    static constexpr auto kOther = [] {
        std::array<bool, 256> other{};
        for (int c = 0x80; c < 0x100; ++c)
            other[c] = true;
        for (const int c : {int{'/'}, int{'.'}, 0, 0x1A})
            other[c] = true;
        return other;
    }();
    for (const char c : name) {
        if (kOther[static_cast<unsigned char>(c)])
            return false;
    }
    return true;
}

// The name a piece makes, written over the piece: its length, 0 when the piece is
// to be skipped.
size_t CleanInPlace(char* piece)
{
    size_t length = std::strlen(piece);  // up to the first zero byte
    std::string_view name;
    if (CommonName(std::string_view(piece, length > 0 && piece[length - 1] == '\n' ? length - 1 : length), name)) {
        std::memmove(piece, name.data(), name.size());
        piece[name.size()] = '\0';
        return name.size();
    }
    for (std::string_view removal : kMapListRemovals)
        length = RemoveInCodePage(piece, length, removal);
    // Removals hold no line end: a piece's LF stays its last byte.
    if (length > 0 && piece[length - 1] == '\n')
        --length;
    piece[length] = '\0';
    return length;
}
}  // namespace

bool CleanMapName(const char* piece, std::string& name)
{
    name.assign(piece);
    name.resize(CleanInPlace(name.data()));
    return !name.empty();
}

int ReadMapList(std::FILE* file, const std::function<void(const char*)>& add)
{
    TextModeReader reader(file);
    reader.SkipByteOrderMark();
    char piece[80];
    int count = 0;
    while (reader.ReadPiece(piece, sizeof piece)) {
        if (CleanInPlace(piece) > 0) {
            add(piece);
            ++count;
        }
    }
    return count;
}

ListNames ReadListNames(File& file)
{
    ListNames list;
    // Room for the names at once, taken up only as they are written: a name takes
    // less than its line.
    list.texts.reserve(static_cast<size_t>(std::min<uint64_t>(file.Size(), UINT32_MAX)));
    const auto add = [&list](std::string_view name) {
        if (name.empty() || list.texts.size() + name.size() + 1 > UINT32_MAX)
            return;
        list.starts.push_back(static_cast<uint32_t>(list.texts.size()));
        list.texts.append(name).push_back('\0');
    };
    TextModeReader reader(file);
    reader.SkipByteOrderMark();
    char piece[80];
    for (;;) {
        // A line that is a piece of its own as it stands is cleaned where it lies.
        std::string_view body;
        std::string_view name;
        size_t size = 0;
        const bool whole = reader.LineAhead(body, size);
        if (whole && CommonName(body, name)) {
            reader.PassOver(size);
            add(name);
            continue;
        }
        if (whole && body.find_first_of(std::string_view("\0\x1A", 2)) == std::string_view::npos) {
            reader.PassOver(size);
            std::memcpy(piece, body.data(), body.size());
            piece[body.size()] = '\n';
            piece[body.size() + 1] = '\0';
        } else if (!reader.ReadPiece(piece, sizeof piece)) {
            break;
        }
        add(std::string_view(piece, CleanInPlace(piece)));
    }
    list.hash = reader.HashToEnd(list.size);
    return list;
}

size_t HashOfList(std::string_view bytes)
{
    size_t hash = 0;
    for (size_t at = 0; at < bytes.size(); at += kHashSlice)
        hash = HashWithSlice(hash, bytes.substr(at, kHashSlice));
    return hash;
}

size_t HashOfList(File& file, size_t& size)
{
    size_t hash = 0;
    size = 0;
    for (;;) {
        const std::string slice = file.Read(size, kHashSlice);
        if (!slice.empty())
            hash = HashWithSlice(hash, slice);
        size += slice.size();
        if (slice.size() < kHashSlice)
            return hash;
    }
}

std::string ReadFileTail(const std::string& name, long bytes)
{
    std::error_code ec;
    File file = name.empty() ? File() : File::OpenForReading(Utf8Path(name), ec);
    if (!file.IsOpen())
        return std::string();
    const uint64_t size = file.Size();
    const uint64_t most = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
    // One byte before the tail as well, to see whether the tail starts a line.
    const uint64_t from = size > most ? size - most - 1 : 0;
    std::string tail = file.Read(from, static_cast<size_t>(size - from));
    // A piece cut at the front is no line: start after its end.
    if (size > most) {
        const size_t cut = tail.find('\n');
        tail.erase(0, cut == std::string::npos ? tail.size() : cut + 1);
    }
    return tail;
}

std::string LastErrorLine(const std::string& text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t end = text.size();
    while (end > 0 && blank(text[end - 1]))
        --end;
    if (end == 0)
        return std::string();
    const size_t lineFeed = text.rfind('\n', end - 1);
    size_t start = lineFeed == std::string::npos ? 0 : lineFeed + 1;
    while (blank(text[start]))
        ++start;
    std::string line = text.substr(start, end - start);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    }
    // Kept short enough for a message box; a cut line says so.
    constexpr size_t kLongest = 300;
    return line.size() > kLongest ? line.substr(0, kLongest) + "..." : line;
}
