#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "maker/map_scan.h"
#include "maker/zip_directory.h"
#include "tests/unit/standin.h"
#include "tests/unit/temp_file.h"
#include "tests/unit/zip_maker.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

bool ReadNames(const std::string& archive, Names& names, std::string& error)
{
    MemorySource source(archive);
    names.clear();
    return ReadZipDirectory(source, [&](std::string_view n) { names.emplace_back(n); }, error);
}

const std::vector<ZipEntry> kMaps = {{"maps/run01.bsp"}, {"maps/Jump_Two.BSP", "deflated", 8}, {"MAPS/CPM3A.bsp"},
                                     {"maps/sub/hidden.bsp"}, {"maps/"}, {"textures/run01/wall.tga"}};

TEST(ZipDirectory, ReadsTheNamesOfEveryForm)
{
    const Names all = {"maps/run01.bsp", "maps/Jump_Two.BSP", "MAPS/CPM3A.bsp", "maps/sub/hidden.bsp", "maps/",
                       "textures/run01/wall.tga"};
    const struct {
        const char* what;
        std::string archive;
    } cases[] = {
        {"plain", MakeZip(kMaps)},
        {"comment after the directory", MakeZip(kMaps, "made for a test, PK\x05\x06 inside the comment")},
        {"zip64 directory", MakeZip(kMaps, "", true)},
        {"zip64 and a comment", MakeZip(kMaps, "c", true)},
    };
    for (const auto& c : cases) {
        Names names;
        std::string error;
        EXPECT_TRUE(ReadNames(c.archive, names, error)) << c.what << ": " << error;
        EXPECT_EQ(names, all) << c.what;
    }
    Names names;
    std::string error;
    EXPECT_TRUE(ReadNames(MakeZip({}), names, error));
    EXPECT_TRUE(names.empty());
}

TEST(ZipDirectory, RefusesDamagedArchivesWithAReason)
{
    const std::string good = MakeZip(kMaps);
    const size_t end = good.size() - 22;
    std::string directoryPastEnd = good;
    directoryPastEnd[end + 16] = '\x7F';  // directory offset far beyond the file
    std::string sizePastEnd = good;
    sizePastEnd[end + 12] = '\x7F';
    sizePastEnd[end + 13] = '\x7F';
    std::string tooManyEntries = good;
    tooManyEntries[end + 10] = '\x40';
    std::string nameRunsOut = good;
    nameRunsOut[good.find(std::string("PK\x01\x02", 4)) + 28] = '\x7F';  // first name length
    std::string zip64Lost = MakeZip(kMaps, "", true);
    zip64Lost[zip64Lost.size() - 22 - 20] = 'X';  // the locator's signature

    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short", "PK"},
        {"not a zip", std::string(5000, 'a')},
        {"truncated end", good.substr(0, good.size() - 5)},
        {"truncated in the directory", good.substr(0, good.size() - 40)},
        {"directory past the end", directoryPastEnd},
        {"directory size past the end", sizePastEnd},
        {"more entries than the directory holds", tooManyEntries},
        {"name longer than the directory", nameRunsOut},
        {"zip64 without locator", zip64Lost},
    };
    for (const auto& c : cases) {
        Names names;
        std::string error;
        EXPECT_FALSE(ReadNames(c.bytes, names, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(MapNameOfEntry, TakesMapsDirectlyUnderMapsAndReportsUnsafeNames)
{
    const struct {
        std::string entry;
        const char* name;     // null: no map
        bool problem;
    } cases[] = {
        {"maps/run01.bsp", "run01", false},
        {"MAPS/Run01.BSP", "Run01", false},
        {"Maps/a b.Bsp", "a b", false},
        {"maps/sub/x.bsp", nullptr, false},
        {"maps/.bsp", nullptr, false},
        {"maps/x.bsp.txt", nullptr, false},
        {"levelshots/x.jpg", nullptr, false},
        {"maps/", nullptr, false},
        {std::string("maps/a\0b.bsp", 12), nullptr, true},
        {"maps/../x.bsp", nullptr, true},
        {"../maps/x.bsp", nullptr, true},
        {"/maps/x.bsp", nullptr, true},
        {"maps\\x.bsp", nullptr, true},
        {"C:maps/x.bsp", nullptr, true},
        {"maps/new\nline.bsp", nullptr, true},
    };
    for (const auto& c : cases) {
        std::string name;
        std::string problem;
        EXPECT_EQ(MapNameOfEntry(c.entry, name, problem), c.name != nullptr) << c.entry;
        if (c.name != nullptr) {
            EXPECT_EQ(name, c.name);
        }
        EXPECT_EQ(!problem.empty(), c.problem) << c.entry;
    }
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class GameFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = NewTempFolder("kivo-maker-");
    }
    void TearDown() override { fs::remove_all(m_root); }
    fs::path m_root;
};

TEST_F(GameFolderTest, FindsEachMapOnceInArchivesFoldersAndLooseFiles)
{
    WriteFile(m_root / "baseq3" / "pak0.pk3", MakeZip({{"maps/q3dm17.bsp"}, {"maps/Q3DM1.bsp"}}));
    WriteFile(m_root / "defrag" / "zz-maps.PK3", MakeZip(kMaps, "comment"));
    WriteFile(m_root / "defrag" / "dupes.pk3", MakeZip({{"maps/RUN01.bsp"}, {"maps/../evil.bsp"}}));
    WriteFile(m_root / "defrag" / "big.pk3", MakeZip({{"maps/big64.bsp"}}, "", true));
    WriteFile(m_root / "defrag" / "empty.pk3", "");
    WriteFile(m_root / "defrag" / "broken.pk3", MakeZip({{"maps/lost.bsp"}}).substr(0, 30));
    fs::create_directories(m_root / "defrag" / "folder.pk3");
    WriteFile(m_root / "defrag" / "work.pk3dir" / "maps" / "wip.bsp", "x");
    WriteFile(m_root / "defrag" / "maps" / "loose.BSP", "x");
    WriteFile(m_root / "defrag" / "maps" / "notes.txt", "x");

    MapCollector maps;
    std::ostringstream problems;
    maps.ScanDataFolder(m_root / "baseq3", problems);
    maps.ScanDataFolder(m_root / "defrag", problems);
    maps.ScanDataFolder(m_root / "missing", problems);

    EXPECT_EQ(maps.List(), (Names{"maps/big64.bsp", "maps/CPM3A.bsp", "maps/Jump_Two.bsp", "maps/loose.bsp",
                                  "maps/Q3DM1.bsp", "maps/q3dm17.bsp", "maps/RUN01.bsp", "maps/wip.bsp"}));
    EXPECT_EQ(maps.archivesRead, 4);
    EXPECT_EQ(maps.archivesSkipped, 3);
    const std::string report = problems.str();
    for (const char* expected : {"empty.pk3: empty file", "broken.pk3: ", "folder.pk3: a folder, not an archive",
                                 "skipping entry \"maps/../evil.bsp\": name that leaves its folder"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
}

TEST_F(GameFolderTest, ListReplacesTheOldOneWhole)
{
    const fs::path list = m_root / "maplistdf.txt";
    WriteFile(list, "maps/old.bsp\n");
    std::string error;
    ASSERT_TRUE(WriteMapList(list, {"maps/a.bsp", "maps/b.bsp"}, error)) << error;
    std::ifstream in(list, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "maps/a.bsp\nmaps/b.bsp\n");
    EXPECT_FALSE(fs::exists(m_root / "maplistdf.txt.tmp"));

    // A list that cannot be written leaves the old one as it was.
    EXPECT_FALSE(WriteMapList(m_root / "no-such-folder" / "maplistdf.txt", {"maps/a.bsp"}, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(GameFolderTest, MapListProgramWritesTheListAndSaysWhatItFound)
{
    WriteFile(m_root / "defrag" / "maps1.pk3", MakeZip({{"maps/b.bsp"}, {"maps/a.bsp"}}));
    WriteFile(m_root / "defrag" / "bad.pk3", "not a zip at all, but long enough to look for one");
    const fs::path previous = fs::current_path();
    fs::current_path(m_root);
    const fs::path program = standin::BuildFolder() / (std::string("kivo-maplist") + standin::ExecutableSuffix());
    // HOME set to the game folder: none of the machine's own per-user game folders count.
    const std::string command = "HOME=\"" + m_root.string() + "\" XDG_DATA_HOME= \"" + program.string() + "\"";
#ifdef _WIN32
    const int status = std::system(("\"" + program.string() + "\" > out.txt 2> err.txt").c_str());
#else
    const int status = std::system((command + " > out.txt 2> err.txt").c_str());
#endif
    fs::current_path(previous);

    EXPECT_EQ(status, 0);
    std::ifstream list(m_root / "maplistdf.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(list), {}), "maps/a.bsp\nmaps/b.bsp\n");
    std::ifstream out(m_root / "out.txt");
    std::string summary;
    std::getline(out, summary);
    EXPECT_EQ(summary, "kivo-maplist: 2 maps found, 1 archives read, 1 archives skipped");
    std::ifstream err(m_root / "err.txt");
    std::string line;
    std::getline(err, line);
    EXPECT_NE(line.find("bad.pk3"), std::string::npos) << line;
}

}  // namespace
