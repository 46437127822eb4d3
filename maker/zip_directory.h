// Reading the names in a zip archive's central directory (zip_entry.h reads an
// entry's data). Safe on any bytes: sizes and offsets are checked
// against the archive before anything is read or allocated.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "files/file.h"

// Random access to an archive's bytes.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly `length` bytes at `offset`; false when they are not all there.
    virtual bool ReadAt(uint64_t offset, void* buffer, size_t length) = 0;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : m_bytes(bytes) {}
    uint64_t Size() const override { return m_bytes.size(); }
    bool ReadAt(uint64_t offset, void* buffer, size_t length) override;

private:
    std::string_view m_bytes;
};

// An archive on disk; see File::OpenForReading for what is refused.
class FileSource : public ByteSource {
public:
    FileSource(const std::filesystem::path& path, std::error_code& ec) : m_file(File::OpenForReading(path, ec)) {}
    bool IsOpen() const { return m_file.IsOpen(); }
    uint64_t Size() const override { return m_file.Size(); }
    bool ReadAt(uint64_t offset, void* buffer, size_t length) override { return m_file.ReadAt(offset, buffer, length); }

private:
    File m_file;
};

// Another source with its last bytes read once: an archive's end record, and for a
// small archive its directory and its last entries, come from one read.
class TailCachedSource : public ByteSource {
public:
    TailCachedSource(ByteSource& source, size_t tail);
    uint64_t Size() const override { return m_source.Size(); }
    bool ReadAt(uint64_t offset, void* buffer, size_t length) override;

private:
    ByteSource& m_source;
    uint64_t m_start = 0;  // where the bytes kept begin
    std::string m_tail;
};

// One entry of the central directory: its name as stored, how its data is
// compressed, and where it is (what ReadZipEntry needs; zip64 sizes and offsets
// already taken from the entry's extra field).
struct ArchiveEntry {
    std::string_view name;
    uint16_t method;     // 0 stored, 8 deflated, others (12 bzip2, 14 LZMA...) as the zip format numbers them
    uint16_t flags = 0;  // bit 0: encrypted
    uint32_t crc = 0;
    uint64_t packedSize = 0;
    uint64_t size = 0;
    uint64_t localOffset = 0;  // of the entry's local header
};

// Hands each entry of the central directory to `onEntry`, in directory order,
// once the whole directory has proved sound. False, with the reason in `error`,
// when the archive is not a readable zip; then no entry was handed on.
bool ReadZipDirectory(ByteSource& source, const std::function<void(const ArchiveEntry&)>& onEntry, std::string& error);
