// Builds zip archives in memory for the tests: stored or deflated entries (by
// zlib, with their CRC), entries of other methods holding their data as given,
// a comment, zip64 records.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

// MakeZip lays out a whole archive in one growing string: a local header, name and data for each
// entry, then the central directory, the zip64 records if asked for, and the end record. The Put
// functions append little-endian fields to that string, so its size at any moment is the offset of
// whatever comes next. Deflated and Crc32 supply the packed bytes and the checksum that the
// headers describe.
struct ZipEntry {
    std::string name;
    std::string data = "x";
    uint16_t method = 0;  // 0 stored, 8 deflated
};

// Raw deflate, as zip archives hold it.
inline std::string Deflated(const std::string& data)
{
    z_stream stream{};
    // Negative window bits make zlib leave out its own header and trailer, which a zip entry must
    // not contain.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream's settings, so it is asked for after the init; a buffer this
    // large lets one deflate call with Z_FINISH complete.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline uint32_t Crc32(const std::string& data)
{
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Low byte first, and bits above the sixteenth are dropped: 0x4b50 becomes the bytes 50 4b.
inline void Put16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
inline void Put64(std::string& out, uint64_t v)
{
    Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(v >> 32));
}

inline std::string MakeZip(const std::vector<ZipEntry>& entries, const std::string& comment = "", bool zip64 = false)
{
    std::string out;
    std::vector<uint32_t> offsets;
    std::vector<std::string> packed;
    for (const ZipEntry& e : entries) {
        // Only method 8 transforms the data; any other number is merely written into the headers.
        packed.push_back(e.method == 8 ? Deflated(e.data) : e.data);
        // Taken before the header is appended, so it points at the signature. With a stored first
        // entry named "a" holding "x", the second offset is 30 + 1 + 1 = 32.
        offsets.push_back(static_cast<uint32_t>(out.size()));
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, e.method);
        Put32(out, 0);
        // The checksum covers the unpacked data, whatever the method.
        Put32(out, Crc32(e.data));
        Put32(out, static_cast<uint32_t>(packed.back().size()));
        Put32(out, static_cast<uint32_t>(e.data.size()));
        Put16(out, static_cast<uint32_t>(e.name.size()));
        Put16(out, 0);
        out += e.name + packed.back();
    }
    const uint64_t directoryOffset = out.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& e = entries[i];
        Put32(out, 0x02014b50);
        Put16(out, 20);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, e.method);
        Put32(out, 0);
        Put32(out, Crc32(e.data));
        Put32(out, static_cast<uint32_t>(packed[i].size()));
        Put32(out, static_cast<uint32_t>(e.data.size()));
        Put16(out, static_cast<uint32_t>(e.name.size()));
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, offsets[i]);
        out += e.name;
    }
    const uint64_t directorySize = out.size() - directoryOffset;
    if (zip64) {
        const uint64_t recordOffset = out.size();
        Put32(out, 0x06064b50);
        // Counts the bytes after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        Put64(out, 44);
        Put16(out, 45);
        Put16(out, 45);
        Put32(out, 0);
        Put32(out, 0);
        Put64(out, entries.size());
        Put64(out, entries.size());
        Put64(out, directorySize);
        Put64(out, directoryOffset);
        Put32(out, 0x07064b50);
        Put32(out, 0);
        Put64(out, recordOffset);
        Put32(out, 1);
    }
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // With zip64, all-ones values send the reader to the zip64 record for the real numbers, even
    // when they would fit here.
    Put16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
    Put16(out, zip64 ? 0xFFFF : static_cast<uint32_t>(entries.size()));
    Put32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(directorySize));
    Put32(out, zip64 ? 0xFFFFFFFF : static_cast<uint32_t>(directoryOffset));
    Put16(out, static_cast<uint32_t>(comment.size()));
    out += comment;
    return out;
}
