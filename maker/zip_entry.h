// Reading the data of one entry of a zip archive, stored or deflated (inflated by
// zlib), within a bound on its size and checked against its CRC. Safe on any bytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "maker/zip_directory.h"

// The data of `entry`, an entry of `source`'s directory, into `data`. False, with
// the reason in `error`, when it is encrypted, packed by another method than
// stored or deflate, larger than `cap` bytes as its directory says or as it
// unpacks, damaged, or its CRC does not match.
bool ReadZipEntry(ByteSource& source, const ArchiveEntry& entry, size_t cap, std::string& data, std::string& error);

// The same for the entry named exactly `entryName` in the archive at `archive`.
bool ReadZipEntryNamed(const std::filesystem::path& archive, std::string_view entryName, size_t cap, std::string& data,
                       std::string& error);

// The name of the zip format's method number, as "14 (LZMA)".
std::string ZipMethodName(uint16_t method);
