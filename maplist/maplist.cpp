// Reading the map list file and turning its text into map names.
#include "maplist/maplist.h"

#include <algorithm>
#include <cstring>

#include "files/file.h"
#include "framework/afxstr.h"

int TextModeReader::RawByte()
{
    if (m_pos == m_length) {
        if (m_file == nullptr)
            return -1;
        m_length = std::fread(m_buffer, 1, sizeof m_buffer, m_file);
        m_pos = 0;
        if (m_length == 0)
            return -1;
    }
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
    if (m_pos == 0 && m_length == 0 && m_file != nullptr)
        m_length = std::fread(m_buffer, 1, sizeof m_buffer, m_file);
    if (m_pos == 0 && m_length >= sizeof kMark && std::memcmp(m_data, kMark, sizeof kMark) == 0)
        m_pos = sizeof kMark;
}

bool TextModeReader::ReadPiece(char* buffer, int size)
{
    int n = 0;
    while (n < size - 1) {
        // Bytes that the text-mode rules leave as they are, copied straight from the buffer.
        if (!m_ended && m_pos < m_length) {
            const size_t end = std::min(m_length, m_pos + static_cast<size_t>(size - 1 - n));
            size_t i = m_pos;
            while (i < end && m_data[i] != '\n' && m_data[i] != '\r' && m_data[i] != 0x1A)
                ++i;
            const bool lineEnd = i < end && m_data[i] == '\n';
            if (lineEnd)
                ++i;
            std::memcpy(buffer + n, m_data + m_pos, i - m_pos);
            n += static_cast<int>(i - m_pos);
            m_pos = i;
            if (lineEnd) {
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

bool CleanMapName(const char* piece, std::string& name)
{
    // CString's replacement, made in the caller's string: no string is made for each piece.
    name.assign(piece);  // up to the first zero byte
    for (const char* removal : kMapListRemovals)
        afx::Replace(name, removal, "");
    if (name.empty() || name == "\n")
        return false;
    if (name.back() == '\n')
        name.pop_back();
    return true;
}

namespace {
int ReadNames(TextModeReader& reader, const std::function<void(const char*)>& add)
{
    reader.SkipByteOrderMark();
    char piece[80];
    std::string name;
    int count = 0;
    while (reader.ReadPiece(piece, sizeof piece)) {
        if (CleanMapName(piece, name)) {
            add(name.c_str());
            ++count;
        }
    }
    return count;
}
}  // namespace

int ReadMapList(std::FILE* file, const std::function<void(const char*)>& add)
{
    TextModeReader reader(file);
    return ReadNames(reader, add);
}

int ReadMapList(std::string_view bytes, const std::function<void(const char*)>& add)
{
    TextModeReader reader(bytes);
    return ReadNames(reader, add);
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
