// Fuzz target: the .defi and arena readers, and Kivo's reader of the maps file, on any text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "maker/map_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<MapInfo> maps;
    std::string problem;
    ParseDefi(text, maps, problem);
    ParseScriptRecords(
        text, 0, [](const ScriptRecord&) {}, problem);
    // What was read goes through the maps file and back.
    MapInfoTable table;
    table.Parse(text, problem);
    std::string lines;
    for (const std::string& line : MapInfoLines(maps))
        lines += line + "\n";
    if (!table.Parse(lines, problem) || table.Size() > maps.size())
        __builtin_trap();
    for (const MapInfo& map : maps)
        WithoutColourCodes(map.longName);
    return 0;
}
