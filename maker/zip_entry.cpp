// Reading one entry's data: the local header found, the data inflated and checked.
#include "maker/zip_entry.h"

#include <zlib.h>

#include <system_error>
#include <vector>

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kLocalSize = 30;

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const unsigned char* p) { return static_cast<uint32_t>(U16(p)) | static_cast<uint32_t>(U16(p + 2)) << 16; }

// Raw deflate (no zlib header) into `data`, never past `cap` bytes.
bool Inflate(const std::vector<unsigned char>& packed, size_t cap, std::string& data, std::string& error)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        error = "cannot start inflating";
        return false;
    }
    // One byte more than the cap: what unpacks past it is refused, not cut.
    data.resize(cap + 1);
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(data.data());
    stream.avail_out = static_cast<uInt>(data.size());
    const int result = inflate(&stream, Z_FINISH);
    const size_t produced = data.size() - stream.avail_out;
    inflateEnd(&stream);
    if (produced > cap) {
        error = "unpacks to more than " + std::to_string(cap) + " bytes";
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
    unsigned char local[kLocalSize];
    const uint64_t total = source.Size();
    if (entry.localOffset > total || total - entry.localOffset < kLocalSize ||
        !source.ReadAt(entry.localOffset, local, sizeof local) || U32(local) != kLocalSignature) {
        error = "no local header where the directory says";
        return false;
    }
    const uint64_t start = entry.localOffset + kLocalSize + U16(local + 26) + U16(local + 28);
    // Deflate packs at most about 1,032 to 1; a claim beyond that for the cap is damage.
    const uint64_t packedCap = static_cast<uint64_t>(cap) + cap / 8 + 1024;
    if (start > total || entry.packedSize > total - start || entry.packedSize > packedCap) {
        error = "data outside the archive or larger than its size allows";
        return false;
    }
    std::vector<unsigned char> packed(static_cast<size_t>(entry.packedSize));
    if (!source.ReadAt(start, packed.data(), packed.size())) {
        error = "cannot read the entry's data";
        return false;
    }
    if (entry.method == 0) {
        data.assign(packed.begin(), packed.end());
    } else if (!Inflate(packed, cap, data, error)) {
        return false;
    }
    if (data.size() != entry.size) {
        error = "unpacks to " + std::to_string(data.size()) + " bytes, not the " + std::to_string(entry.size) +
                " the directory says";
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
