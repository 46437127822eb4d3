// Reading an archive's central directory: the names of its entries.
#include "maker/zip_directory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kEntrySignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kEntrySize = 46;
constexpr size_t kMaxComment = 0xFFFF;

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const unsigned char* p) { return static_cast<uint32_t>(U16(p)) | static_cast<uint32_t>(U16(p + 2)) << 16; }
uint64_t U64(const unsigned char* p) { return static_cast<uint64_t>(U32(p)) | static_cast<uint64_t>(U32(p + 4)) << 32; }

struct Directory {
    uint64_t offset;
    uint64_t size;
    uint64_t entries;
    bool zip64;
};

// Finds the end record: the last signature whose comment runs exactly to the
// end of the archive, else the last signature at all (some tools pad archives).
bool FindDirectory(ByteSource& source, Directory& dir, std::string& error)
{
    const uint64_t size = source.Size();
    if (size < kEndSize) {
        error = size == 0 ? "empty file" : "too short for a zip archive";
        return false;
    }
    // Most archives have no comment: their end record is their last 22 bytes.
    std::vector<unsigned char> tail(kEndSize);
    uint64_t tailStart = size - kEndSize;
    long found = -1;
    if (source.ReadAt(tailStart, tail.data(), tail.size()) && U32(&tail[0]) == kEndSignature && U16(&tail[20]) == 0) {
        found = 0;
    } else {
        const uint64_t tailLength = std::min<uint64_t>(size, kEndSize + kMaxComment);
        tail.resize(static_cast<size_t>(tailLength));
        tailStart = size - tailLength;
        if (!source.ReadAt(tailStart, tail.data(), tail.size())) {
            error = "cannot read the end of the archive";
            return false;
        }
        for (long i = static_cast<long>(tail.size() - kEndSize); i >= 0; --i) {
            if (U32(&tail[i]) != kEndSignature)
                continue;
            if (found < 0)
                found = i;
            if (i + kEndSize + U16(&tail[i + 20]) == tail.size()) {
                found = i;
                break;
            }
        }
    }
    if (found < 0) {
        error = "no zip directory (not a zip archive, or truncated)";
        return false;
    }
    const unsigned char* end = &tail[found];
    dir = Directory{U32(end + 16), U32(end + 12), U16(end + 10), false};
    const uint64_t endOffset = tailStart + static_cast<uint64_t>(found);

    // A field at its largest may mean "see the zip64 end record", found through
    // the locator just before the end record. Without a locator it means what it
    // says: an archive of exactly 65,535 entries needs no zip64 records.
    unsigned char locator[kZip64LocatorSize];
    if ((dir.offset == 0xFFFFFFFF || dir.size == 0xFFFFFFFF || dir.entries == 0xFFFF) &&
        endOffset >= kZip64LocatorSize && source.ReadAt(endOffset - kZip64LocatorSize, locator, sizeof locator) &&
        U32(locator) == kZip64LocatorSignature) {
        unsigned char record[kZip64EndSize];
        const uint64_t recordOffset = U64(locator + 8);
        if (recordOffset > size - kZip64EndSize || !source.ReadAt(recordOffset, record, sizeof record) ||
            U32(record) != kZip64EndSignature) {
            error = "zip64 end record outside the archive";
            return false;
        }
        dir = Directory{U64(record + 48), U64(record + 40), U64(record + 32), true};
    }
    // Checked before the directory is allocated: no claim larger than the file is believed.
    if (dir.offset > size || dir.size > size - dir.offset) {
        error = "zip directory outside the archive";
        return false;
    }
    return true;
}

// A field at its largest stands for the value in the entry's zip64 extra field,
// where those present come in this order.
void TakeZip64Fields(const unsigned char* extra, size_t length, ArchiveEntry& entry)
{
    for (size_t at = 0; length - at >= 4;) {
        const uint16_t id = U16(extra + at);
        const size_t size = U16(extra + at + 2);
        if (length - at - 4 < size)
            return;
        if (id == 0x0001) {
            const unsigned char* field = extra + at + 4;
            const unsigned char* end = field + size;
            for (uint64_t* value : {&entry.size, &entry.packedSize, &entry.localOffset}) {
                if (*value != 0xFFFFFFFF)
                    continue;
                if (end - field < 8)
                    return;
                *value = U64(field);
                field += 8;
            }
            return;
        }
        at += 4 + size;
    }
}

}  // namespace

bool MemorySource::ReadAt(uint64_t offset, void* buffer, size_t length)
{
    if (offset > m_bytes.size() || length > m_bytes.size() - offset)
        return false;
    if (length > 0)  // an empty directory has no buffer to copy into
        std::memcpy(buffer, m_bytes.data() + offset, length);
    return true;
}

TailCachedSource::TailCachedSource(ByteSource& source, size_t tail) : m_source(source)
{
    const uint64_t size = source.Size();
    m_tail.resize(static_cast<size_t>(std::min<uint64_t>(size, tail)));
    m_start = size - m_tail.size();
    if (!source.ReadAt(m_start, m_tail.data(), m_tail.size())) {
        m_tail.clear();  // every read goes to the source
        m_start = size;
    }
}

bool TailCachedSource::ReadAt(uint64_t offset, void* buffer, size_t length)
{
    if (offset < m_start || offset - m_start > m_tail.size() || length > m_tail.size() - (offset - m_start))
        return m_source.ReadAt(offset, buffer, length);
    if (length > 0)
        std::memcpy(buffer, m_tail.data() + (offset - m_start), length);
    return true;
}

bool ReadZipDirectory(ByteSource& source, const std::function<void(const ArchiveEntry&)>& onEntry, std::string& error)
{
    Directory dir{};
    if (!FindDirectory(source, dir, error))
        return false;
    std::vector<unsigned char> bytes(static_cast<size_t>(dir.size));
    if (!source.ReadAt(dir.offset, bytes.data(), bytes.size())) {
        error = "cannot read the zip directory";
        return false;
    }
    // Walks the entries the directory holds; the count of the end record must
    // agree, but only in its low 16 bits without zip64: past 65,535 entries some
    // tools let it wrap, and readers go by the directory's size.
    uint64_t count = 0;
    size_t p = 0;
    while (bytes.size() - p >= 4 && U32(&bytes[p]) == kEntrySignature) {
        if (bytes.size() - p < kEntrySize) {
            error = "zip directory ends early or is damaged";
            return false;
        }
        const size_t rest = size_t{U16(&bytes[p + 28])} + U16(&bytes[p + 30]) + U16(&bytes[p + 32]);
        if (bytes.size() - p - kEntrySize < rest) {
            error = "zip directory entry runs past the directory";
            return false;
        }
        p += kEntrySize + rest;
        ++count;
    }
    if (dir.zip64 ? count != dir.entries : count % 0x10000 != dir.entries) {
        error = "zip directory ends early or is damaged";
        return false;
    }
    for (p = 0; count > 0; --count) {
        const unsigned char* e = &bytes[p];
        const size_t nameLength = U16(e + 28);
        const size_t extraLength = U16(e + 30);
        ArchiveEntry entry{std::string_view(reinterpret_cast<const char*>(e + kEntrySize), nameLength),
                           U16(e + 10),
                           U16(e + 8),
                           U32(e + 16),
                           U32(e + 20),
                           U32(e + 24),
                           U32(e + 42)};
        TakeZip64Fields(e + kEntrySize + nameLength, extraLength, entry);
        onEntry(entry);
        p += kEntrySize + nameLength + extraLength + U16(e + 32);
    }
    return true;
}
