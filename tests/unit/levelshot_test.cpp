// Levelshots decoded, fitted to the logo's box and read out of archives, and the
// pictures refused by their header or their data.
#include <gtest/gtest.h>

#include "picture/levelshot.h"
#include "tests/unit/maker_fixture.h"
#include "tests/unit/picture_maker.h"
#include "tests/unit/zip_maker.h"

namespace {
// The pixel at x, y as red, green, blue.
struct Rgb {
    int r, g, b;
};
Rgb PixelAt(const Picture& picture, int x, int y)
{
    const unsigned char* p = picture.bgr.data() + Picture::Stride(picture.width) * y + 3 * x;
    return Rgb{p[2], p[1], p[0]};
}
}  // namespace

TEST(Levelshot, DecodesEachFormatFittedToTheBoxWithItsColoursInBitmapOrder)
{
    const struct {
        const char* name;
        PictureFormat format;
    } formats[] = {{"JPEG", PictureFormat::Jpeg},
                   {"PNG", PictureFormat::Png},
                   {"TGA", PictureFormat::Tga},
                   {"TGA, run-length packed", PictureFormat::TgaRle}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        // 64 by 32, left half red and right half blue, into a box of 40 by 40: 40 by 20.
        Picture picture;
        std::string problem;
        ASSERT_TRUE(DecodeLevelshot(MakePicture(f.format, 64, 32), 40, 40, picture, problem)) << problem;
        EXPECT_EQ(picture.width, 40);
        EXPECT_EQ(picture.height, 20);
        EXPECT_EQ(picture.bgr.size(), Picture::Stride(40) * 20);
        for (const int y : {0, 10, 19}) {
            const Rgb left = PixelAt(picture, 5, y);
            const Rgb right = PixelAt(picture, 34, y);
            EXPECT_TRUE(left.r > 200 && left.b < 60 && left.g < 60) << left.r << " " << left.g << " " << left.b;
            EXPECT_TRUE(right.b > 200 && right.r < 60 && right.g < 60) << right.r << " " << right.g << " " << right.b;
        }
    }
    // Rows are padded to four bytes, as a bitmap's are: 3 pixels take 9 bytes and 3 more.
    Picture small;
    std::string problem;
    ASSERT_TRUE(DecodeLevelshot(MakePicture(PictureFormat::Png, 3, 3), 3, 3, small, problem)) << problem;
    EXPECT_EQ(Picture::Stride(3), 12u);
    EXPECT_EQ(small.bgr.size(), 36u);
    EXPECT_GT(PixelAt(small, 0, 2).r, 200);
    EXPECT_GT(PixelAt(small, 2, 2).b, 200);
}

TEST(Levelshot, FitsEveryShapeInTheBoxKeepingIt)
{
    const struct {
        int width, height, boxWidth, boxHeight, fitWidth, fitHeight;
    } cases[] = {
        {256, 256, 153, 112, 112, 112},                                // square: the box's height
        {640, 480, 153, 112, 149, 112},                                // 4:3 in a wider box
        {640, 240, 153, 112, 153, 57},                                 // wide: the box's width
        {1000, 3, 100, 100, 100, 1},                                   // a line keeps a pixel
        {3, 1000, 100, 100, 1, 100},      {1, 1, 153, 112, 112, 112},  // small pictures grow
        {4096, 4096, 153, 112, 112, 112},
    };
    for (const auto& c : cases) {
        int width = 0;
        int height = 0;
        FitInBox(c.width, c.height, c.boxWidth, c.boxHeight, width, height);
        EXPECT_EQ(width, c.fitWidth) << c.width << "x" << c.height;
        EXPECT_EQ(height, c.fitHeight) << c.width << "x" << c.height;
    }
}

TEST(Levelshot, RefusesBadPicturesWithTheReasonWithoutDecodingTooBigOnes)
{
    const std::string jpeg = MakePicture(PictureFormat::Jpeg, 64, 32);
    const size_t scan = jpeg.find("\xff\xda");
    const size_t tables = jpeg.find("\xff\xc4");
    ASSERT_NE(scan, std::string::npos);
    ASSERT_NE(tables, std::string::npos);
    std::string garbledTables = jpeg;
    for (size_t i = tables + 5; i < tables + 40; ++i)
        garbledTables[i] = '\xff';
    // A code table of 512 codes where the format allows 256, after fill bytes: refused
    // before stb_image reads it (its version in Debian writes past its table).
    std::string tooManyCodes = "\xff\xff" + jpeg;
    for (size_t i = 1; i <= 16; ++i)
        tooManyCodes[2 + tables + 4 + i] = 0x20;
    // The AC table 0 defined as table 3: the scan decodes with a table never defined,
    // which stb_image would read unset.
    std::string undefinedTable = jpeg;
    size_t second = tables + 4 + 17;
    for (size_t i = 1; i <= 16; ++i)
        second += static_cast<unsigned char>(jpeg[tables + 4 + i]);
    ASSERT_EQ(undefinedTable[second], '\x10');  // stb_image_write's: DC 0, AC 0, DC 1, AC 1
    undefinedTable[second] = '\x13';
    // A chunk that says it holds a gigabyte: refused before stb_image makes room for it.
    std::string longChunk = MakePicture(PictureFormat::Png, 8, 8);
    const size_t data = longChunk.find("IDAT") - 4;
    longChunk.replace(data, 4, std::string("\x40\x00\x00\x00", 4));
    std::string badTga = MakePicture(PictureFormat::Tga, 8, 8);
    badTga[2] = 99;  // no image type of the format
    std::string noBitsTga = MakePicture(PictureFormat::Tga, 8, 8);
    noBitsTga[16] = 7;  // bits a pixel
    const struct {
        const char* name;
        std::string bytes;
        bool byHeader;  // refused before anything is decoded
        const char* problem;
    } cases[] = {
        {"a PNG of 16384 by 16384", PngHeader(16384, 16384), true, "16384 by 16384 pixels, larger than 4096 a side"},
        {"a PNG of 4097 by 1", PngHeader(4097, 1), true, "4097 by 1 pixels"},
        {"a TGA of another image type", badTga, true, "not a JPEG, PNG or TGA picture"},
        {"a TGA of 7 bits a pixel", noBitsTga, true, "not a JPEG, PNG or TGA picture"},
        {"an entry that is a folder (no bytes)", "", true, "not a JPEG, PNG or TGA picture"},
        {"junk", "this is no picture at all, only letters", true, "not a JPEG, PNG or TGA picture"},
        {"more bytes than a levelshot has", std::string(kLevelshotMaxBytes + 1, 'x'), true, "larger than 16 MiB"},
        {"a JPEG with more codes than its tables hold", tooManyCodes, true, "code table holds more than 256 codes"},
        {"a JPEG cut before its scan", jpeg.substr(0, scan), false, "damaged picture data"},
        {"a JPEG with damaged tables", garbledTables, true, "code table holds more than 256 codes"},
        {"a JPEG whose scan uses a table never defined", undefinedTable, true, "uses a code table it never defined"},
        {"a PNG header without its pixels", PngHeader(64, 64), false, "damaged picture data"},
        {"a PNG whose data chunk says it holds a gigabyte", longChunk, true, "chunk is longer than the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        std::string problem;
        EXPECT_FALSE(DecodeLevelshot(c.bytes, 153, 112, picture, problem));
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        EXPECT_EQ(LevelshotHeaderProblem(c.bytes).empty(), !c.byHeader) << LevelshotHeaderProblem(c.bytes);
    }
    EXPECT_EQ(LevelshotHeaderProblem(PngHeader(4096, 4096)), "");
}

class LevelshotArchiveTest : public ScratchFolderTest {};

TEST_F(LevelshotArchiveTest, LoadsEntriesOfArchivesInAndOutOfTheGameFolderAndSaysWhyNot)
{
    const std::string png = MakePicture(PictureFormat::Png, 32, 32);
    WriteFile(m_root / "game/defrag/shots.pk3",
              MakeZip({{"levelshots/Stored.PNG", png},
                       {"levelshots/deflated.tga", MakePicture(PictureFormat::Tga, 32, 16), 8},
                       {"levelshots/folder.jpg/", ""},
                       {"levelshots/lzma.jpg", png, 14},
                       {"levelshots/junk.jpg", "junk", 8}}));
    WriteFile(m_root / "elsewhere/shots.pk3",
              MakeZip({{"levelshots/far.jpg", MakePicture(PictureFormat::Jpeg, 16, 16)}}));
    const std::string outside = (m_root / "elsewhere/shots.pk3").u8string();
    const struct {
        std::string archive;
        const char* entry;
        int width, height;  // 0: refused
        const char* problem;
    } cases[] = {
        {"defrag/shots.pk3", "levelshots/Stored.PNG", 20, 20, ""},
        {"defrag/shots.pk3", "levelshots/deflated.tga", 20, 10, ""},
        {outside, "levelshots/far.jpg", 20, 20, ""},
        {"defrag/shots.pk3", "levelshots/stored.png", 0, 0, ""},  // the name exactly as stored
        {"defrag/shots.pk3", "levelshots/folder.jpg/", 0, 0, "not a JPEG, PNG or TGA picture"},
        {"defrag/shots.pk3", "levelshots/lzma.jpg", 0, 0, "LZMA"},
        {"defrag/shots.pk3", "levelshots/junk.jpg", 0, 0, "not a JPEG, PNG or TGA picture"},
        {"defrag/gone.pk3", "levelshots/Stored.PNG", 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive + " " + c.entry);
        Picture picture;
        std::string problem;
        const bool loaded = LoadLevelshot(m_root / "game", c.archive, c.entry, 20, 20, picture, problem);
        EXPECT_EQ(loaded, c.width != 0) << problem;
        if (loaded) {
            EXPECT_EQ(picture.width, c.width);
            EXPECT_EQ(picture.height, c.height);
        } else {
            EXPECT_NE(problem, "");
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
}
