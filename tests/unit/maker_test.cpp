// Tests of kivo-maplist's parts: the archive reader, the scan, the list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "maker/map_list.h"
#include "maker/map_scan.h"
#include "maker/zip_directory.h"
#include "tests/unit/maker_fixture.h"
#include "tests/unit/zip_maker.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Runs the reader on an archive held in memory. The callback adds one name per entry, and its
// compression method if asked for, so both lists stay in directory order. Only names is emptied
// first, so callers that want methods pass a fresh vector.
bool ReadNames(const std::string& archive, Names& names, std::string& error, std::vector<uint16_t>* methods = nullptr)
{
    MemorySource source(archive);
    names.clear();
    return ReadZipDirectory(
        source,
        [&](const ArchiveEntry& e) {
            names.emplace_back(e.name);
            if (methods != nullptr)
                methods->push_back(e.method);
        },
        error);
}

// Each entry is a name, then optionally its data and compression method. Only the second sets
// method 8, deflate; the others count as 0, stored. Several tests rest on these six entries: the
// names and methods expected below, the damaged counts, and the game folder's list. A change here
// must be carried into all of them.
const std::vector<ZipEntry> kMaps = {{"maps/run01.bsp"}, {"maps/Jump_Two.BSP", "deflated", 8}, {"MAPS/CPM3A.bsp"},
                                     {"maps/sub/hidden.bsp"}, {"maps/"}, {"textures/run01/wall.tga"}};

TEST(ZipDirectory, ReadsTheNamesOfEveryForm)
{
    const Names all = {"maps/run01.bsp", "maps/Jump_Two.BSP", "MAPS/CPM3A.bsp", "maps/sub/hidden.bsp", "maps/",
                       "textures/run01/wall.tga"};
    // The second archive carries the end record's own signature in its comment. A reader that
    // searches backwards from the end of the file meets those four bytes first and must go on to
    // the real record. With zip64, a comment also moves the extra records away from their usual
    // distance to the end.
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
        std::vector<uint16_t> methods;
        EXPECT_TRUE(ReadNames(c.archive, names, error, &methods)) << c.what << ": " << error;
        EXPECT_EQ(names, all) << c.what;
        EXPECT_EQ(methods, std::vector<uint16_t>({0, 8, 0, 0, 0, 0})) << c.what;
    }
    Names names;
    std::string error;
    // An archive without entries is valid: reading succeeds and gives no names, unlike an empty
    // file, which is refused further down.
    EXPECT_TRUE(ReadNames(MakeZip({}), names, error));
    EXPECT_TRUE(names.empty());
}

// Around 65,535 entries the end record's 16-bit count is full, marks zip64 or
// wraps: with or without zip64 records every name is read.
TEST(ZipDirectory, ReadsEveryEntryAroundTheLimitOfTheEndRecord)
{
    // In 16 bits 65,534 is still an ordinary count, 65,535 is 0xFFFF, the mark for zip64, and
    // 65,536 becomes 0. The last one without zip64 records shows that a count of 0 there does not
    // mean an empty directory.
    for (const size_t count : {65534u, 65535u, 65536u}) {
        std::vector<ZipEntry> entries(count);
        for (size_t i = 0; i < count; ++i)
            entries[i].name = "maps/m" + std::to_string(i) + ".bsp";
        for (const bool zip64 : {false, true}) {
            Names names;
            std::string error;
            EXPECT_TRUE(ReadNames(MakeZip(entries, "", zip64), names, error)) << count << " zip64 " << zip64 << ": " << error;
            // This must stop the test on failure, since front() and back() below are undefined on
            // an empty vector.
            ASSERT_EQ(names.size(), count) << count << " zip64 " << zip64;
            EXPECT_EQ(names.front(), "maps/m0.bsp");
            EXPECT_EQ(names.back(), "maps/m" + std::to_string(count - 1) + ".bsp");
        }
    }
}

TEST(ZipDirectory, RefusesDamagedArchivesWithAReason)
{
    const std::string good = MakeZip(kMaps);
    // Without a comment the end record is exactly the last 22 bytes. The patches below count from
    // its start: the total of entries is at 10, the directory's size at 12 and its offset at 16,
    // all with the low byte first.
    const size_t end = good.size() - 22;
    std::string directoryPastEnd = good;
    directoryPastEnd[end + 16] = '\x7F';  // directory offset far beyond the file
    std::string sizePastEnd = good;
    // These two bytes make the size 0x7F7F, or 32,639 bytes.
    sizePastEnd[end + 12] = '\x7F';
    sizePastEnd[end + 13] = '\x7F';
    std::string tooManyEntries = good;
    // The low byte of the total becomes 0x40: 64 entries claimed where the directory holds 6.
    tooManyEntries[end + 10] = '\x40';
    std::string nameRunsOut = good;
    // Byte 28 of a directory header is the low byte of its name length. It says 127 instead of the
    // 14 of "maps/run01.bsp", so the next header would be looked for 46 + 127 = 173 bytes on
    // instead of 60.
    nameRunsOut[good.find(std::string("PK\x01\x02", 4)) + 28] = '\x7F';  // first name length
    std::string zip64Lost = MakeZip(kMaps, "", true);
    // The 20-byte locator stands directly before the 22-byte end record. With its first byte
    // changed, nothing leads to the zip64 record any more.
    zip64Lost[zip64Lost.size() - 22 - 20] = 'X';  // the locator's signature
    // Claims the zip64 record makes, at its place before the locator and the end record.
    const auto zip64Claim = [](size_t field, uint64_t value) {
        // Builds a new archive for each claim, so one damaged field never mixes with another. The
        // tail is the 56-byte zip64 record, the locator and the end record, 98 bytes in all. Field
        // is an offset in the zip64 record: 32 for the total of entries, 40 for the directory's
        // size. Each takes 8 bytes, so the replacement keeps the file's length.
        std::string bytes = MakeZip(kMaps, "", true);
        std::string encoded;
        Put64(encoded, value);
        bytes.replace(bytes.size() - 22 - 20 - 56 + field, 8, encoded);
        return bytes;
    };

    // The cuts differ in what they leave: 5 bytes less still leaves 17 of the end record's 22,
    // while 40 less takes the whole record and 18 bytes of the directory. The last case claims 5
    // entries where 6 stand, so a count that is too low is refused as well as one that is too
    // high.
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
        {"zip64 directory larger than the file", zip64Claim(40, uint64_t{1} << 62)},
        {"zip64 count of more entries than the directory holds", zip64Claim(32, uint64_t{1} << 40)},
        {"count one short", [&] { std::string b = good; b[end + 10] = 5; return b; }()},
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
    // There are three outcomes: a map with its name, an entry that is simply no map, and one
    // refused with a problem. "maps/" and ".bsp" match in any case, but the name keeps its own
    // spelling. The length limit covers the whole entry: 5 + 54 + 4 = 63 bytes pass and 64 do not.
    const struct {
        // A std::string, since one entry holds a zero byte. It is built with its length of 12,
        // because a plain C string would end after "maps/a".
        std::string entry;
        const char* name;     // null: no map
        bool problem;
    } cases[] = {
        {"maps/run01.bsp", "run01", false},
        {"MAPS/Run01.BSP", "Run01", false},
        {"Maps/A-b_c.Bsp", "A-b_c", false},
        {"maps/x +exec evil.bsp", nullptr, true},
        {"maps/semi;quit.bsp", nullptr, true},
        {"maps/a\"b.bsp", nullptr, true},
        {"maps/a+b.bsp", nullptr, true},
        {"maps/tab\tbed.bsp", nullptr, true},
        {"maps/del\x7F.bsp", nullptr, true},
        {"maps/caf\xC3\xA9.bsp", nullptr, true},  // UTF-8: the game reads each byte above 0x7f as a blank
        {"maps/\xFCtf8map.bsp", nullptr, true},    // Latin-1
        {"maps/x\x80.bsp", nullptr, true},
        {"maps/x~\x7E.bsp", "x~~", false},
        {"maps/" + std::string(54, 'n') + ".bsp", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", false},  // 63 bytes
        {"maps/" + std::string(55, 'n') + ".bsp", nullptr, true},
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
        {"maps/run.bsp_v2.bsp", nullptr, true},  // Kivo would show and start "run_v2"
        {"maps/RUN.BSP2.bsp", nullptr, true},
        {"maps/run.Bsp2.bsp", "run.Bsp2", false},  // Kivo cuts only ".bsp" and ".BSP"
        {"maps/run.bs.bsp", "run.bs", false},
    };
    for (const auto& c : cases) {
        std::string name;
        std::string problem;
        EXPECT_EQ(MapNameOfEntry(c.entry, name, problem), c.name != nullptr) << c.entry;
        // The guard is needed: comparing a std::string with a null pointer is undefined.
        if (c.name != nullptr) {
            EXPECT_EQ(name, c.name);
        }
        // Checked for every case, so an ordinary file that is no map must leave the problem empty
        // and not merely return false.
        EXPECT_EQ(!problem.empty(), c.problem) << c.entry;
    }
}

// Reads the data folders as kivo-maplist does.
Names Scan(MapCollector& maps, const std::vector<fs::path>& dataFolders)
{
    // The sources of all folders are gathered first and only then read, in the order of the
    // folders given.
    std::vector<MapSource> sources;
    for (const fs::path& folder : dataFolders)
        maps.FindSources(folder, sources);
    for (const MapSource& source : sources)
        maps.Read(source);
    return maps.List();
}

using GameFolderTest = ScratchFolderTest;

TEST_F(GameFolderTest, FindsEachMapOnceInArchivesFoldersAndLooseFiles)
{
    // The two names differ in case and length, so the sorted list must put Q3DM1 before q3dm17:
    // case is ignored and the shorter name comes first.
    WriteFile(m_root / "baseq3" / "pak0.pk3", MakeZip({{"maps/q3dm17.bsp"}, {"maps/Q3DM1.bsp"}}));
    WriteFile(m_root / "defrag" / "zz-maps.PK3", MakeZip(kMaps, "comment"));
    // RUN01 is the same map as run01 in zz-maps.PK3, so the list holds it once, in this archive's
    // spelling. The second entry is the only name in this test that is left out with a reason.
    WriteFile(m_root / "defrag" / "dupes.pk3", MakeZip({{"maps/RUN01.bsp"}, {"maps/../evil.bsp"}}));
    WriteFile(m_root / "defrag" / "big.pk3", MakeZip({{"maps/big64.bsp"}}, "", true));
    WriteFile(m_root / "defrag" / "empty.pk3", "");
    // Thirty bytes are just the fixed part of the first entry's header. No directory remains, so
    // maps/lost.bsp must not appear in the list.
    WriteFile(m_root / "defrag" / "broken.pk3", MakeZip({{"maps/lost.bsp"}}).substr(0, 30));
    // A folder with an archive's name counts as a skipped archive, not as a skipped folder.
    fs::create_directories(m_root / "defrag" / "folder.pk3");
    WriteFile(m_root / "defrag" / "work.pk3dir" / "maps" / "wip.bsp", "x");
    WriteFile(m_root / "defrag" / "work.pk3dir" / "maps" / "Wip2.BSP", "x");
    WriteFile(m_root / "defrag" / "textures.pk3dir" / "textures" / "t.tga", "x");
    WriteFile(m_root / "defrag" / "maps" / "loose.bsp", "x");
    WriteFile(m_root / "defrag" / "maps" / "Shout.BSP", "x");
    WriteFile(m_root / "defrag" / "maps" / "notes.txt", "x");

    std::ostringstream problems;
    MapCollector maps(problems);
    const Names list = Scan(maps, {m_root / "baseq3", m_root / "defrag", m_root / "missing"});

    // The game finds loose files by their exact name except on Windows; in archives it ignores case.
    Names expected = {"maps/big64.bsp", "maps/CPM3A.bsp", "maps/Jump_Two.bsp", "maps/loose.bsp", "maps/Q3DM1.bsp",
                      "maps/q3dm17.bsp", "maps/RUN01.bsp", "maps/wip.bsp"};
    // Shout.BSP and Wip2.BSP join the list only here. CPM3A and Jump_Two are in both lists, and
    // whatever the file's own spelling, the ending is written as ".bsp".
    if (LooseFileNamesIgnoreCase())
        expected = {"maps/big64.bsp", "maps/CPM3A.bsp", "maps/Jump_Two.bsp", "maps/loose.bsp", "maps/Q3DM1.bsp",
                    "maps/q3dm17.bsp", "maps/RUN01.bsp", "maps/Shout.bsp", "maps/wip.bsp", "maps/Wip2.bsp"};
    EXPECT_EQ(list, expected);
    // The four read are pak0, zz-maps, dupes and big; the three skipped are empty, broken and
    // folder.
    EXPECT_EQ(maps.archivesRead, 4);
    EXPECT_EQ(maps.archivesSkipped, 3);
    EXPECT_EQ(maps.foldersSkipped, 0);  // a .pk3dir without maps/ and a missing data folder are no errors
    EXPECT_EQ(maps.namesLeftOut, 1);
    const std::string report = problems.str();
    for (const char* expected : {"empty.pk3: empty file", "broken.pk3: ", "folder.pk3: a folder, not an archive",
                                 "leaving out \"maps/../evil.bsp\": name that leaves its folder"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
}

// Entries as the game reads archives: "\\" as "/" (Windows' own zip tool writes
// them so), only stored or deflated data, and no name Kivo would show changed.
TEST_F(GameFolderTest, ListsArchiveEntriesAsTheGameReadsThem)
{
    // MapNameOfEntry itself refuses a backslash, as its own test shows, so the change to "/"
    // belongs to the collector. The compression method matters for maps only: the texture with
    // method 14 is passed over without a word.
    const struct {
        ZipEntry entry;
        const char* listed;   // null: not in the list
        const char* problem;  // the reason it is left out; null: none given
    } cases[] = {
        {{"maps\\back1.bsp"}, "maps/back1.bsp", nullptr},
        {{"MAPS\\Back2.BSP", "x", 8}, "maps/Back2.bsp", nullptr},
        {{"maps\\sub\\deep.bsp"}, nullptr, nullptr},
        {{"maps\\..\\evil.bsp"}, nullptr, "name that leaves its folder"},
        {{"..\\maps\\evil.bsp"}, nullptr, "name that leaves its folder"},
        {{"\\maps\\evil.bsp"}, nullptr, "absolute name"},
        {{"maps/stored.bsp", "x", 0}, "maps/stored.bsp", nullptr},
        {{"maps/deflated.bsp", "x", 8}, "maps/deflated.bsp", nullptr},
        {{"maps/lzma.bsp", "x", 14}, nullptr, "compressed with method 14 (LZMA), which the game cannot unpack"},
        {{"maps\\bz.bsp", "x", 12}, nullptr, "compressed with method 12 (bzip2), which the game cannot unpack"},
        {{"maps/odd.bsp", "x", 99}, nullptr, "compressed with method 99, which the game cannot unpack"},
        {{"textures/wall.tga", "x", 14}, nullptr, nullptr},
        {{"maps/run.bsp_v2.bsp"}, nullptr, "name with \".bsp\" inside, which Kivo cuts from the list's lines"},
        {{"maps\\RUN.BSP_v2.bsp"}, nullptr, "name with \".BSP\" inside"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.name);
        // Each case starts with an empty data folder and a new collector, so the counters and the
        // report speak of one entry only.
        fs::remove_all(m_root / "defrag");
        WriteFile(m_root / "defrag" / "pack.pk3", MakeZip({c.entry}));
        std::ostringstream problems;
        MapCollector maps(problems);
        EXPECT_EQ(Scan(maps, {m_root / "defrag"}), c.listed ? Names{c.listed} : Names{});
        EXPECT_EQ(maps.archivesRead, 1);
        EXPECT_EQ(maps.namesLeftOut, c.problem ? 1 : 0);
        // The report quotes the entry as the archive spells it, backslashes included, though the
        // checks see "/". The reason is matched from its start, so a case may give only its
        // beginning, as the last one does.
        if (c.problem)
            EXPECT_NE(problems.str().find(std::string("pack.pk3: leaving out \"") + c.entry.name + "\": " + c.problem),
                      std::string::npos)
                << problems.str();
        else
            EXPECT_EQ(problems.str(), "");
    }
}

TEST_F(GameFolderTest, ListReplacesTheOldOneWholeAndLeavesNothingBehind)
{
    const fs::path list = m_root / "maplistdf.txt";
    WriteFile(list, "maps/old.bsp\n");
    // Names this process would take first: taken already, they are passed over and left alone.
    const std::string temporary = list.string() + "." + std::to_string(ProcessId()) + "-";
    // The temporary name is the list's path, the process number and a counter from 0. With 0
    // taken, the new list is written as 1 and then put in place of the old one, which is why 1
    // must be gone afterwards.
    WriteFile(temporary + "0.tmp", "someone else's");
    std::string error;
    ASSERT_TRUE(WriteMapList(list, {"maps/a.bsp", "maps/b.bsp"}, error)) << error;
    EXPECT_EQ(ReadFile(list), "maps/a.bsp\nmaps/b.bsp\n");
    EXPECT_EQ(ReadFile(temporary + "0.tmp"), "someone else's");
    EXPECT_FALSE(fs::exists(temporary + "1.tmp"));

    // No maps is no error: the old list gives way to an empty file.
    ASSERT_TRUE(WriteMapList(list, {}, error)) << error;
    EXPECT_EQ(ReadFile(list), "");

    // A list that cannot be written leaves the old one as it was, and no temporary file.
    fs::remove(list);
    // A folder at the list's path lets the temporary file be written but makes the last step, the
    // replacement, fail. This is the case where a temporary file could be left behind.
    fs::create_directory(list);
    EXPECT_FALSE(WriteMapList(list, {"maps/a.bsp"}, error));
    EXPECT_NE(error.find("cannot replace"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(list));
    EXPECT_FALSE(WriteMapList(m_root / "no-such-folder" / "maplistdf.txt", {"maps/a.bsp"}, error));
    EXPECT_FALSE(error.empty());
    size_t files = 0;
    // Adds 1 for each entry not named maplistdf.txt, so a leftover from any of the four calls
    // would raise the total.
    for (const auto& entry : fs::directory_iterator(m_root))
        files += entry.path().filename() != "maplistdf.txt";
    EXPECT_EQ(files, 1u);  // someone else's file only
}

#ifndef _WIN32
TEST_F(GameFolderTest, LinksAtTheTemporaryNamesAreNeitherFollowedNorRemoved)
{
    const fs::path list = m_root / "maplistdf.txt";
    const std::string temporary = list.string() + "." + std::to_string(ProcessId()) + "-";
    WriteFile(m_root / "victim.txt", "precious");
    // The first link leads to an existing file, which a plain open for writing would overwrite.
    // The second leads nowhere, and opening it that way would create its target. Both names have
    // to count as taken, so the list goes through a later number.
    fs::create_symlink(m_root / "victim.txt", temporary + "0.tmp");
    fs::create_symlink(m_root / "made-through-a-link.txt", temporary + "1.tmp");
    std::string error;
    ASSERT_TRUE(WriteMapList(list, {"maps/a.bsp"}, error)) << error;
    EXPECT_EQ(ReadFile(list), "maps/a.bsp\n");
    EXPECT_EQ(ReadFile(m_root / "victim.txt"), "precious");
    EXPECT_FALSE(fs::exists(m_root / "made-through-a-link.txt"));
    EXPECT_TRUE(fs::is_symlink(temporary + "0.tmp"));
    // is_symlink looks at the link itself. exists would follow it and answer false here even with
    // the link still in place.
    EXPECT_TRUE(fs::is_symlink(temporary + "1.tmp"));
    // Had a link been moved into place instead of a new file, the list itself would now be a link.
    EXPECT_FALSE(fs::is_symlink(list));
}
#endif

TEST(ProgressReport, SaysTheStartEveryFiftyMillisecondsAndTheEnd)
{
    std::vector<std::string> lines;
    // The test moves this clock by hand, so the result does not depend on how fast the machine
    // runs.
    ProgressReport::Clock::time_point now{};
    int clockReads = 0;
    ProgressReport report([&](std::string_view line) { lines.emplace_back(line); },
                          [&] {
                              ++clockReads;
                              return now;
                          });
    report.Start(1000);
    for (size_t done = 1; done <= 1000; ++done) {
        // One millisecond for each step makes the number done equal to the time passed, so a line
        // is due at 50, 100 and so on.
        now += std::chrono::milliseconds(1);
        report.Step(done);
    }
    report.Finish();
    std::vector<std::string> expected = {"0 1000\n"};
    // Stops before 1000: another 50 ms have passed by then, but the last step and Finish together
    // may give only one closing line. That makes 1 + 19 + 1 = 21 lines.
    for (int done = 50; done < 1000; done += 50)
        expected.push_back(std::to_string(done) + " 1000\n");
    expected.push_back("1000 1000\n");
    EXPECT_EQ(lines, expected);

    // Nothing to report to: the clock is not even read.
    clockReads = 0;
    ProgressReport silent({}, [&] {
        ++clockReads;
        return now;
    });
    silent.Start(10);
    for (size_t done = 1; done <= 10; ++done)
        silent.Step(done);
    silent.Finish();
    EXPECT_EQ(clockReads, 0);
}

}  // namespace
