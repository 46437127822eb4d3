// What files do alike on every system, on top of the system's reads and opens.
#include "files/file.h"

#include <algorithm>

namespace fs = std::filesystem;

bool File::ReadAt(uint64_t offset, void* buffer, size_t length)
{
    if (offset > m_size || length > m_size - offset)
        return false;
    char* out = static_cast<char*>(buffer);
    while (length > 0) {
        const int64_t n = ReadSome(offset, out, length);
        if (n <= 0)
            return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

std::string File::Read(uint64_t offset, size_t most)
{
    std::string bytes;
    if (!IsOpen())
        return bytes;
    // Room for all of it at once where the size tells: a list of a million maps is
    // not copied from buffer to ever larger buffer.
    if (offset < m_size)
        bytes.reserve(static_cast<size_t>(std::min<uint64_t>(most, m_size - offset)));
    char chunk[1 << 16];
    while (bytes.size() < most) {
        const size_t want = std::min(sizeof chunk, most - bytes.size());
        const size_t n = ReadUpTo(offset + bytes.size(), chunk, want);
        bytes.append(chunk, n);
        if (n < want)
            break;
    }
    return bytes;
}

size_t File::ReadUpTo(uint64_t offset, void* buffer, size_t most)
{
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < most) {
        const int64_t n = ReadSome(offset + done, out + done, most - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool FileOpens(std::string_view name)
{
    std::error_code ignored;
    return File::OpenForReading(Utf8Path(name), ignored).IsOpen();
}

Replacement::~Replacement()
{
    std::error_code ignored;
    m_file.Close(ignored);
    if (!m_path.empty())
        fs::remove(m_path, ignored);
}

bool Replacement::Begin(const fs::path& target, std::error_code& ec)
{
    for (int attempt = 0;; ++attempt) {
        fs::path name = target;
        name += "." + std::to_string(ProcessId()) + "-" + std::to_string(attempt) + ".tmp";
        ec.clear();
        m_file = File::CreateNew(name, ec);
        if (m_file.IsOpen()) {
            m_path = name;
            m_target = target;
            return true;
        }
        if (ec != std::errc::file_exists || attempt == 99)
            return false;
    }
}

bool CopyReplacing(const fs::path& from, const fs::path& to, std::error_code& ec)
{
    File source = File::OpenForReading(from, ec);
    if (!source.IsOpen())
        return false;
    const std::string bytes = source.ReadAll();
    if (bytes.size() != source.Size()) {
        ec = std::make_error_code(std::errc::io_error);  // no copy of a part
        return false;
    }
    Replacement copy;
    return copy.Begin(to, ec) && copy.Write(bytes, ec) && copy.Finish(ec) && copy.Replace(ec);
}

bool Replacement::Replace(std::error_code& ec)
{
    fs::rename(m_path, m_target, ec);
    if (ec)
        return false;
    m_path.clear();
    return true;
}
