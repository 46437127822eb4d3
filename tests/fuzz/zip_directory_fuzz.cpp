// Fuzz target: the archive directory reader, the entry-name check and the entry
// reader on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "maker/map_scan.h"
#include "maker/zip_directory.h"
#include "maker/zip_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemorySource whole(std::string_view(reinterpret_cast<const char*>(data), size));
    // Read as the scan reads archives: the end cached, here short enough that reads cross it.
    TailCachedSource source(whole, size % 97);
    std::string error;
    ReadZipDirectory(
        source,
        [&source](const ArchiveEntry& entry) {
            std::string name;
            std::string problem;
            MapNameOfEntry(entry.name, name, problem);
            MapNameOfArchiveEntry(entry, name, problem);
            std::string bytes;
            ReadZipEntry(source, entry, 4096, bytes, problem);
        },
        error);
    return 0;
}
