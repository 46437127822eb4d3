// Writes the fuzz target's seed archives into the folder given.
#include <fstream>
#include <string>

#include "tests/unit/zip_maker.h"

// Passes one entry list through MakeZip three times, so the seeds differ only in the archive's
// comment and zip64 form.
int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string folder = argv[1];
    const std::vector<ZipEntry> maps = {{"maps/run01.bsp"}, {"MAPS/X.BSP", "d", 8}, {"maps/sub/y.bsp"}, {"maps/../z.bsp"}};
    // The folder must exist already: ofstream creates the file but no directories.
    std::ofstream(folder + "/plain.zip", std::ios::binary) << MakeZip(maps);
    std::ofstream(folder + "/comment.zip", std::ios::binary) << MakeZip(maps, "a comment");
    std::ofstream(folder + "/zip64.zip", std::ios::binary) << MakeZip(maps, "", true);
    return 0;
}
