// Fuzz target: the archive directory reader and the entry-name check on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "maker/map_scan.h"
#include "maker/zip_directory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemorySource source(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string error;
    ReadZipDirectory(
        source,
        [](const ArchiveEntry& entry) {
            std::string name;
            std::string problem;
            MapNameOfEntry(entry.name, name, problem);
            MapNameOfArchiveEntry(entry, name, problem);
        },
        error);
    return 0;
}
