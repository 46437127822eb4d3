// Reading one entry's data: the local header found, the data inflated and checked.
#include "maker/zip_entry.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <vector>

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kLocalSize = 30;

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const unsigned char* p) { return static_cast<uint32_t>(U16(p)) | static_cast<uint32_t>(U16(p + 2)) << 16; }

// Raw deflate (no zlib header) into `data`, never past the `size` bytes the
// directory says (at most the cap, checked before).
// One inflater a thread, reset for each entry: made anew each time, its memory
// costs more than the few small entries it inflates.
class Inflater {
public:
    Inflater() { m_ready = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
    ~Inflater()
    {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    z_stream* Reset() { return m_ready && inflateReset(&m_stream) == Z_OK ? &m_stream : nullptr; }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

bool Inflate(const std::vector<unsigned char>& packed, size_t size, std::string& data, std::string& error)
{
    thread_local Inflater inflater;
    z_stream* const reset = inflater.Reset();
    if (reset == nullptr) {
        error = "cannot start inflating";
        return false;
    }
    z_stream& stream = *reset;
    // One byte more than that: what unpacks past it is refused, not cut.
    data.resize(size + 1);
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(data.data());
    stream.avail_out = static_cast<uInt>(data.size());
    const int result = inflate(&stream, Z_FINISH);
    const size_t produced = data.size() - stream.avail_out;
    if (produced > size) {
        error = "unpacks to more than the " + std::to_string(size) + " bytes its directory entry says";
        return false;
    }
    if (result != Z_STREAM_END) {
        error = "damaged deflate data";
        return false;
    }
    data.resize(produced);
    return true;
}

}  // namespace

std::string ZipMethodName(uint16_t method)
{
    static const struct {
        uint16_t method;
        const char* name;
    } kMethods[] = {{0, "stored"}, {8, "deflate"},    {9, "Deflate64"}, {12, "bzip2"},
                    {14, "LZMA"},  {93, "Zstandard"}, {95, "XZ"},       {98, "PPMd"}};
    std::string name = std::to_string(method);
    for (const auto& m : kMethods) {
        if (m.method == method)
            name += std::string(" (") + m.name + ")";
    }
    return name;
}

bool ReadZipEntry(ByteSource& source, const ArchiveEntry& entry, size_t cap, std::string& data, std::string& error)
{
    data.clear();
    if (entry.flags & 1) {
        error = "encrypted";
        return false;
    }
    if (entry.method != 0 && entry.method != 8) {
        error = "packed with method " + ZipMethodName(entry.method) + ": only stored or deflated entries are read";
        return false;
    }
    if (entry.size > cap || (entry.method == 0 && entry.packedSize > cap)) {
        error = "larger than " + std::to_string(cap) + " bytes";
        return false;
    }
    // The packed data follows the local header, whose name and extra field may differ from the directory's.
    // The packed data follows the local header, whose name and extra field may differ
    // from the directory's: read in one go with the header when they do not.
    const uint64_t total = source.Size();
    // Deflate packs at most about 1,032 to 1; a claim beyond that for the cap is damage.
    const uint64_t packedCap = static_cast<uint64_t>(cap) + cap / 8 + 1024;
    if (entry.localOffset > total || total - entry.localOffset < kLocalSize || entry.packedSize > packedCap) {
        error = "no local header where the directory says, or data larger than its size allows";
        return false;
    }
    const size_t guess = kLocalSize + entry.name.size() + static_cast<size_t>(entry.packedSize);
    std::vector<unsigned char> bytes(static_cast<size_t>(std::min<uint64_t>(guess, total - entry.localOffset)));
    if (!source.ReadAt(entry.localOffset, bytes.data(), bytes.size()) || U32(bytes.data()) != kLocalSignature) {
        error = "no local header where the directory says";
        return false;
    }
    const size_t skip = kLocalSize + U16(&bytes[26]) + U16(&bytes[28]);
    const uint64_t start = entry.localOffset + skip;
    if (start > total || entry.packedSize > total - start) {
        error = "data outside the archive";
        return false;
    }
    if (skip + entry.packedSize == bytes.size()) {
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(skip));
    } else {
        bytes.resize(static_cast<size_t>(entry.packedSize));
        if (!source.ReadAt(start, bytes.data(), bytes.size())) {
            error = "cannot read the entry's data";
            return false;
        }
    }
    const std::vector<unsigned char>& packed = bytes;
    if (entry.method == 0) {
        data.assign(packed.begin(), packed.end());
    } else if (!Inflate(packed, static_cast<size_t>(entry.size), data, error)) {
        return false;
    }
    if (data.size() != entry.size) {
        error = "unpacks to " + std::to_string(data.size()) + " bytes, not the " + std::to_string(entry.size) +
                " its directory entry says";
        return false;
    }
    const uLong crc =
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    if (crc != entry.crc) {
        error = "CRC does not match: damaged";
        data.clear();
        return false;
    }
    return true;
}

bool ReadZipEntryNamed(const std::filesystem::path& archive, std::string_view entryName, size_t cap, std::string& data,
                       std::string& error)
{
    data.clear();
    std::error_code ec;
    FileSource file(archive, ec);
    if (!file.IsOpen()) {
        error = ec.message();
        return false;
    }
    bool found = false;
    ArchiveEntry wanted{};
    if (!ReadZipDirectory(
            file,
            [&](const ArchiveEntry& entry) {
                if (!found && entry.name == entryName) {
                    wanted = entry;
                    found = true;
                }
            },
            error))
        return false;
    if (!found) {
        error = "no entry \"" + std::string(entryName) + "\" in it";
        return false;
    }
    wanted.name = entryName;  // the directory's bytes are gone
    return ReadZipEntry(file, wanted, cap, data, error);
}
