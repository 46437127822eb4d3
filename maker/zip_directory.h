// Reading the names in a zip archive's central directory, and nothing else:
// no entry is decompressed. Safe on any bytes: sizes and offsets are checked
// against the archive before anything is read or allocated.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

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

class FileSource : public ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path);
    bool IsOpen() const { return m_file.is_open(); }
    uint64_t Size() const override { return m_size; }
    bool ReadAt(uint64_t offset, void* buffer, size_t length) override;

private:
    std::ifstream m_file;
    uint64_t m_size = 0;
};

// Hands each entry name of the central directory to `onName`, in directory order.
// False, with the reason in `error`, when the archive is not a readable zip.
bool ReadZipDirectory(ByteSource& source, const std::function<void(std::string_view)>& onName, std::string& error);
