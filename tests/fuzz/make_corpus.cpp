// Writes a fuzz target's seed inputs into the folder given: "zip_directory" seed
// archives, "defi" seed texts, or "levelshot" seed pictures.
#include <fstream>
#include <string>

#include "tests/unit/picture_maker.h"
#include "tests/unit/zip_maker.h"

// Builds a few small valid or near-valid inputs in memory and writes each to its own file, so that
// fuzzing starts from data that gets past the first checks. The first argument picks the set, and
// any word other than the two compared here gets the archives. The folder must already exist,
// since opening a stream does not create it.
int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string target = argv[1];
    const std::string folder = argv[2];
    if (target == "levelshot") {
        const struct {
            const char* name;
            PictureFormat format;
        } pictures[] = {{"shot.jpg", PictureFormat::Jpeg},
                        {"shot.png", PictureFormat::Png},
                        {"shot.tga", PictureFormat::Tga},
                        {"packed.tga", PictureFormat::TgaRle}};
        for (const auto& p : pictures)
            std::ofstream(folder + "/" + p.name, std::ios::binary) << MakePicture(p.format, 24, 12);
        // 16384 * 16384 pixels is far over the 128 * 128 up to which the levelshot target decodes
        // in full, so this seed exercises the header path.
        std::ofstream(folder + "/big.png", std::ios::binary) << PngHeader(16384, 16384);
        return 0;
    }
    if (target == "defi") {
        std::ofstream(folder + "/defi.txt", std::ios::binary)
            << "// a map\n{ map \"run01\" longname \"^1Run ^7One\" author \"me\" style \"run\" vq3 \"1\" cpm \"1\" }\n"
               "{\n MAP r2\n Type \"ctf run\"\n /* any */ odd \"x\" }\n";
        // The maps file separates its fields with tabs; the target feeds each seed to both
        // readers, whichever format it holds.
        std::ofstream(folder + "/maps.txt", std::ios::binary)
            << "kivo-maplist maps 1\nrun01\t1\tboth\trun\tRun\tme\tdefrag/a.pk3\tlevelshots/run01.jpg\n";
        return 0;
    }
    const std::vector<ZipEntry> maps = {{"maps/run01.bsp"},
                                        {"MAPS/X.BSP", "d", 8},
                                        {"maps/sub/y.bsp"},
                                        {"maps/../z.bsp"},
                                        {"scripts/x.defi", "{ map \"x\" style \"run\" }", 8}};
    std::ofstream(folder + "/plain.zip", std::ios::binary) << MakeZip(maps);
    // A zip comment follows the end record, so a reader must search backwards for that record.
    std::ofstream(folder + "/comment.zip", std::ios::binary) << MakeZip(maps, "a comment");
    std::ofstream(folder + "/zip64.zip", std::ios::binary) << MakeZip(maps, "", true);
    return 0;
}
