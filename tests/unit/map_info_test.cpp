// What kivo-maplist records of each map: the entry reader, the .defi reader, the
// maps file as the maker writes it and Kivo reads it, on made and real archives.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "maker/map_info.h"
#include "maker/map_list.h"
#include "maker/zip_entry.h"
#include "tests/unit/maker_fixture.h"
#include "tests/unit/zip_maker.h"

namespace fs = std::filesystem;

namespace {

// Checks the maker's readers from the bottom up, mostly with archives built in memory or in a
// scratch folder. The first tests patch bytes of small zips and read them back, directly and
// through a cached tail. Next come tables of .defi texts, compared as one joined string per
// record, and a round trip through the maps file's text form. The last two tests run MakeMapList
// on a whole game folder: archives go in, the list and the maps file come out on disk, and
// passed-over input shows in the problems stream. The OpenArena test is skipped where its data is
// not installed.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The archive's central directory entry of its first entry, and its local header.
size_t CentralEntry(const std::string& zip) { return zip.find("PK\x01\x02"); }
// Overwrites one 32-bit field in place. The four bytes taken out are replaced by what Put32
// appends, so the offsets stored elsewhere in the archive still hold.
void Patch32(std::string& zip, size_t at, uint32_t value)
{
    std::string bytes;
    Put32(bytes, value);
    zip.replace(at, 4, bytes);
}

// Reads the one entry of `zip` with a cap of `cap` bytes.
bool ReadOnly(const std::string& zip, size_t cap, std::string& data, std::string& error)
{
    // With several entries the callback would run for each and the last result would stand, so
    // this helper suits archives of one entry. If the directory lists nothing, `read` stays false
    // and `error` stays as it came.
    MemorySource source(zip);
    bool read = false;
    std::string listed;
    if (!ReadZipDirectory(
            source, [&](const ArchiveEntry& entry) { read = ReadZipEntry(source, entry, cap, data, error); }, listed)) {
        // The prefix tells a directory that could not be read from an entry that was refused. The
        // cases below look for entry reasons.
        error = "directory: " + listed;
        return false;
    }
    return read;
}

TEST(ZipEntry, ReadsStoredAndDeflatedDataAndRefusesAnythingElseWithAReason)
{
    // 5000 equal characters pack to far less than their size, so the packed and unpacked sizes
    // cannot be mistaken for each other in the deflated cases.
    const std::string text(5000, 'a');
    const std::string stored = MakeZip({{"a.txt", "hello"}});
    const std::string deflated = MakeZip({{"b.txt", text, 8}});
    std::string crcBroken = stored;
    // "hello" becomes "jello" with the length unchanged, so the sizes still agree and the checksum
    // is what gives the change away.
    crcBroken[crcBroken.find("hello")] = 'j';
    // A directory that says less, or more, than the data unpacks to.
    std::string shortSize = deflated;
    // Offset 24 of a central directory entry holds the unpacked size. The data still unpacks to
    // 5000 bytes while the entry says 10. The case's cap of 100 lets the 10 through, so the
    // mismatch has to be noticed while unpacking.
    Patch32(shortSize, CentralEntry(shortSize) + 24, 10);
    std::string longSize = deflated;
    // One byte more than the data holds. The cap of 6000 is above both sizes, so the cap cannot be
    // the reason for the refusal.
    Patch32(longSize, CentralEntry(longSize) + 24, 5001);
    std::string encrypted = stored;
    // Offset 8 holds the entry's flags, and bit 0 marks it as encrypted. The data itself stays
    // plain, so the refusal must come from the flag.
    encrypted[CentralEntry(encrypted) + 8] = 1;
    std::string noLocal = stored;
    // Offset 42 holds where the local header starts. Byte 3 lies inside the first header's
    // signature, so no signature begins there.
    Patch32(noLocal, CentralEntry(noLocal) + 42, 3);
    std::string damaged = deflated;
    // A local header has 30 fixed bytes and then the name: 30 + 5 = 35 is where the data starts,
    // as long as no extra field follows the name.
    const size_t data = 30 + std::strlen("b.txt");
    // The low three bits of the first deflate byte give the last-block flag and the block type.
    // 0xFF makes the type 3, which deflate reserves, so unpacking fails at the first block.
    std::memset(&damaged[data], 0xFF, 4);
    const struct {
        const char* what;
        std::string zip;
        size_t cap;
        const char* data;   // null: refused
        const char* error;  // part of the reason
    } cases[] = {
        {"stored", stored, 100, "hello", ""},
        {"deflated", deflated, 5000, "", ""},
        {"stored, at the cap", stored, 5, "hello", ""},
        {"stored, over the cap", stored, 4, nullptr, "larger than 4 bytes"},
        {"deflated, over the cap as the directory says", deflated, 4999, nullptr, "larger than 4999 bytes"},
        {"deflated, more than the directory says", shortSize, 100, nullptr,
         "unpacks to more than the 10 bytes its directory entry says"},
        {"deflated, less than the directory says", longSize, 6000, nullptr,
         "unpacks to 5000 bytes, not the 5001 its directory entry says"},
        {"LZMA", MakeZip({{"c.defi", "x", 14}}), 100, nullptr, "method 14 (LZMA)"},
        {"bzip2", MakeZip({{"c.defi", "x", 12}}), 100, nullptr, "method 12 (bzip2)"},
        {"a CRC that does not match", crcBroken, 100, nullptr, "CRC does not match"},
        {"encrypted", encrypted, 100, nullptr, "encrypted"},
        {"no local header there", noLocal, 100, nullptr, "no local header"},
        {"damaged deflate data", damaged, 5000, nullptr, "damaged"},
    };
    // The cap is inclusive: five stored bytes pass at 5 and are refused at 4, and the 5000
    // deflated ones pass at 5000 and are refused at 4999.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string read;
        std::string error;
        const bool ok = ReadOnly(c.zip, c.cap, read, error);
        EXPECT_EQ(ok, c.data != nullptr) << error;
        // An empty expectation stands for the 5000-character text, which spares the table a long
        // literal. It does not mean that empty data is expected.
        if (c.data != nullptr)
            EXPECT_EQ(read, *c.data ? std::string(c.data) : text);
        else
            EXPECT_TRUE(Contains(error, c.error)) << error;
    }
}

// An archive read through its cached end reads as the archive itself, whatever part of it
// the cache holds: a read that runs past the cache's start goes to the archive.
TEST(ZipEntry, ReadsTheSameThroughTheCachedEnd)
{
    // Mixes deflated and stored entries, so both ways of reading data go through the cache.
    const std::string zip = MakeZip({{"a.txt", std::string(300, 'a'), 8}, {"b.txt", "bee"}, {"c.txt", "sea", 8}});
    // The sizes run from no cache at all, over 22 bytes (an end record without a comment) and all
    // but the first byte, to twice the archive. The small ones are spelled size_t{...} because a
    // braced list in a range-for needs one common type.
    for (const size_t tail :
         {size_t{0}, size_t{22}, size_t{60}, size_t{200}, zip.size() - 1, zip.size(), zip.size() * 2}) {
        SCOPED_TRACE(tail);
        MemorySource whole(zip);
        TailCachedSource cached(whole, tail);
        std::string read;
        std::string error;
        ASSERT_TRUE(ReadZipDirectory(
            cached,
            [&](const ArchiveEntry& entry) {
                std::string data;
                EXPECT_TRUE(ReadZipEntry(cached, entry, 1000, data, error)) << entry.name << ": " << error;
                // Three characters are enough to tell the entries apart, and joining them checks
                // the order too: the 300 letters of a.txt appear as "a.txt=aaa;".
                read += std::string(entry.name) + "=" + data.substr(0, 3) + ";";
            },
            error))
            << error;
        EXPECT_EQ(read, "a.txt=aaa;b.txt=bee;c.txt=sea;");
        char past[4];
        // Two bytes are left at this offset and four are asked for. The read must fail as a whole
        // and not hand back a short result, whether the range lies in the cache or not.
        EXPECT_FALSE(cached.ReadAt(zip.size() - 2, past, sizeof past));
    }
}

// One string per record keeps the tables below short. An absent field leaves nothing between its
// bars: "a|vq3|||" has a name and physics but no style, long name or author. The defi flag and the
// levelshot are not part of it and are checked separately.
std::string Described(const MapInfo& m)
{
    return m.name + "|" + m.PhysicsText() + "|" + m.style + "|" + m.longName + "|" + m.author;
}

TEST(Defi, ReadsRecordsOfEveryFormAndRefusesWhatIsNoRecords)
{
    // One character past the limit of 32, so the cut must drop exactly the last one.
    const std::string field33(33, 'n');
    const struct {
        const char* what;
        // A std::string and not a C string, since the binary case begins with a zero byte and
        // gives its length, 6, explicitly.
        std::string text;
        // In file order. A refused text yields no maps at all: "{ map a } junk" loses the record
        // read before the junk as well.
        std::vector<std::string> maps;  // as Described()
        // Independent of `problem`: an unknown key or a record without a map is reported, yet the
        // text counts as read and its other records are kept.
        bool read;
        const char* problem;  // part of what is said; empty: nothing
    } cases[] = {
        {"a whole record",
         "{ map \"run01\" longname \"^1Run ^7One\" author \"^3me\" style \"run\" vq3 \"1\" cpm \"1\" }",
         {"run01|both|run|^1Run ^7One|^3me"},
         true,
         ""},
        {"keys in any case and order, bare words",
         "{\n\tCPM 1 Author x MAP m2 STYLE Accuracy\n}",
         {"m2|cpm|accuracy||x"},
         true,
         ""},
        {"neither physics: VQ3", "{ map a style level }", {"a|vq3|level||"}, true, ""},
        {"vq3 0 and cpm 1", "{ map a vq3 \"0\" cpm \"1\" }", {"a|cpm|||"}, true, ""},
        {"type for style", "{ map a type \"training\" }", {"a|vq3|training||"}, true, ""},
        {"style before type", "{ map a type run style level }", {"a|vq3|level||"}, true, ""},
        {"ctf inside a value", "{ map a style \"fastcaps-CTF\" }", {"a|vq3|ctf||"}, true, ""},
        {"several records and comments",
         "// maps\n{ map a style run }\n/* the second\n one */ { map b style accuracy cpm 1 }",
         {"a|vq3|run||", "b|cpm|accuracy||"},
         true,
         ""},
        {"fields cut at 32 characters",
         "{ map a longname \"" + field33 + "\" }",
         {"a|vq3||" + field33.substr(0, 32) + "|"},
         true,
         ""},
        {"unknown keys skipped",
         "{ map a weather \"rain\" style run }",
         {"a|vq3|run||"},
         true,
         "unknown key \"weather\""},
        {"a record without a map", "{ longname x } { map b }", {"b|vq3|||"}, true, "a record without a map"},
        {"read as far as the mod reads",
         "{ map a }" + std::string(kDefiReadBytes, ' ') + "{ map b }",
         {"a|vq3|||"},
         true,
         ""},
        {"junk", "<html><body>not found</body></html>", {}, false, "no records"},
        {"no braces", "map \"a\" longname \"x\"", {}, false, "no records"},
        {"empty", "", {}, false, "no records"},
        {"a record never closed", "{ map a style run", {}, false, "never closed"},
        {"a quotation never closed", "{ map \"a }", {}, false, "quotation never closed"},
        {"junk after a record", "{ map a } junk", {}, false, "between records"},
        {"binary", std::string("\x00\x01{\xff}\"", 6), {}, false, "no records"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MapInfo> maps;
        std::string problem;
        EXPECT_EQ(ParseDefi(c.text, maps, problem), c.read);
        std::vector<std::string> described;
        for (const MapInfo& m : maps) {
            // Set on each parsed record, even one that names just a map. It is what later tells a
            // map with a .defi from one known by its arena file alone.
            EXPECT_TRUE(m.defi);
            described.push_back(Described(m));
        }
        EXPECT_EQ(described, c.maps);
        // An empty expectation demands silence. Searching for an empty string would succeed in any
        // message, so that case is tested apart.
        EXPECT_TRUE(*c.problem ? Contains(problem, c.problem) : problem.empty()) << problem;
    }
}

TEST(MapInfoFile, ColourCodesAreRemovedForShowing)
{
    // A caret with nothing after it is no code and stays.
    EXPECT_EQ(WithoutColourCodes("^1Red ^7Run^"), "Red Run^");
    // The first caret is followed by another caret, which does not make a code, so it is kept. The
    // second forms "^1" and goes, which leaves "a^b".
    EXPECT_EQ(WithoutColourCodes("a^^1b"), "a^b");
    EXPECT_EQ(WithoutColourCodes("plain"), "plain");
}

TEST(MapInfoFile, ReadsWhatTheMakerWritesAndNothingElse)
{
    MapInfo run;
    run.name = "Run01";
    run.defi = run.vq3 = run.cpm = true;
    run.style = "run";
    // Tabs separate the columns of the maps file. One inside a value would shift the columns after
    // it, so the writer turns it into a space, as the expected text shows.
    run.longName = "^1Tab\there";
    run.author = "me";
    run.shotArchive = "defrag/a b.pk3";
    run.shotEntry = "levelshots/RUN01.jpg";
    MapInfo plain;
    plain.name = "q3dm1";
    plain.longName = "Arena Gate";
    std::string text;
    // The lines come without their newlines, which are added here.
    for (const std::string& line : MapInfoLines({run, plain}))
        text += line + "\n";
    EXPECT_EQ(text,
              "kivo-maplist maps 1\n"
              "Run01\t1\tboth\trun\t^1Tab here\tme\tdefrag/a b.pk3\tlevelshots/RUN01.jpg\n"
              "q3dm1\t0\t\t\tArena Gate\t\t\t\n");
    MapInfoTable table;
    std::string error;
    // The extra line has two columns in place of eight. It is skipped without failing the whole
    // parse, so the two good rows remain.
    ASSERT_TRUE(table.Parse(text + "damaged\tline\n", error)) << error;
    EXPECT_EQ(table.Size(), 2u);
    // The lookup ignores case, while the record keeps the spelling it was written with, "Run01".
    const MapInfo* found = table.Find("RUN01");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Described(*found), "Run01|both|run|^1Tab here|me");
    EXPECT_EQ(found->shotArchive + "!" + found->shotEntry, "defrag/a b.pk3!levelshots/RUN01.jpg");
    ASSERT_NE(table.Find("q3dm1"), nullptr);
    EXPECT_FALSE(table.Find("q3dm1")->defi);
    EXPECT_EQ(table.Find("damaged"), nullptr);
    // Swaps the first line for one with another version number and keeps the rows. The header
    // alone must make the parse fail.
    EXPECT_FALSE(table.Parse("kivo-maplist maps 2\n" + text.substr(text.find('\n') + 1), error));
    // The table held two maps before. A failed parse leaves it empty, so stale rows cannot pass
    // for the new file's.
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_FALSE(table.Read("no such file", error));
}

using MapInfoMakerTest = ScratchFolderTest;

// kivo-maplist on a game folder of every form: the list as before, and beside it what the archives say.
TEST_F(MapInfoMakerTest, RecordsTheCopyTheGameLoadsAndPassesOverBadInputWithTheReason)
{
    const fs::path game = m_root / "game";
    // Three records with different physics: run01 names both, cpmrun just CPM, and acc neither,
    // which is recorded as VQ3.
    const std::string defi =
        "{ map \"run01\" longname \"^1Old\" author \"a\" style run vq3 1 cpm 1 }\n"
        "{ map cpmrun style run cpm 1 }\n{ map acc style accuracy }\n";
    WriteFile(game / "baseq3" / "pak0.pk3",
              MakeZip({{"maps/q3dm1.bsp"},
                       {"scripts/arenas.txt", "{ map \"q3dm1\" longname \"Arena Gate\" type \"ffa\" }", 8},
                       {"levelshots/q3dm1.tga", "tga"}}));
    WriteFile(game / "defrag" / "a-maps.pk3", MakeZip({{"maps/run01.bsp"},
                                                       {"maps/cpmrun.bsp"},
                                                       {"maps/acc.bsp"},
                                                       {"scripts/maps.defi", defi, 8},
                                                       {"LEVELSHOTS/RUN01.JPG", "jpg"}}));
    // A levelshot in another archive than its map; a later archive's copy of a file wins.
    WriteFile(game / "defrag" / "b-shots.pk3",
              MakeZip({{"levelshots/cpmrun.png", "png", 8}, {"levelshots/acc.jpeg", "jpeg"}}));
    // Its names differ from the earlier ones in case or in the slash, yet count as the same files,
    // so its "^1New" replaces "^1Old". Its q3dm1.jpg does not replace pak0.pk3's q3dm1.tga,
    // although this archive comes later: the expected row keeps the TGA.
    WriteFile(game / "defrag" / "z-new.pk3",
              MakeZip({{"scripts/MAPS.DEFI", std::string(defi).replace(defi.find("Old"), 3, "New")},
                       {"levelshots/q3dm1.jpg", "jpg"},
                       {"levelshots\\run01.jpg", "jpg"}}));
    // Three of these files name trn, and none can be used: one is LZMA, one has no braces, and one
    // is over the size limit with 1 << 20 spaces. The "\x7f" literal is split because the E after
    // it would be taken as another hex digit.
    WriteFile(game / "defrag" / "bad.pk3",
              MakeZip({{"maps/lvl.bsp"},
                       {"maps/trn.bsp"},
                       {"scripts/lvl.defi", "{ map lvl style level weather rain }"},
                       {"scripts/trn.defi", "{ map trn style training }", 14},
                       {"scripts/junk.defi",
                        "\x7f"
                        "ELF garbage"},
                       {"scripts/nobrace.defi", "map trn style run"},
                       {"scripts/huge.defi", std::string(1 << 20, ' ') + "{ map trn }", 8}}));
    std::ostringstream out;
    std::ostringstream problems;
    ProgressReport progress;
    // Passed-over files do not make the run fail. It returns 0 and the reasons go to `problems`.
    EXPECT_EQ(MakeMapList(game, progress, out, problems), 0) << problems.str();
    EXPECT_EQ(ReadFile(game / "maplistdf.txt"),
              "maps/acc.bsp\nmaps/cpmrun.bsp\nmaps/lvl.bsp\nmaps/q3dm1.bsp\nmaps/run01.bsp\nmaps/trn.bsp\n");
    // The columns are name, defi flag, physics, style, long name, author, and the levelshot's
    // archive and entry. The archive is given relative to the game folder, the entry as spelled
    // inside it, backslash included. For trn nothing but the name and a 0 is left.
    EXPECT_EQ(ReadFile(game / kMapInfoFile),
              "kivo-maplist maps 1\n"
              "acc\t1\tvq3\taccuracy\t\t\tdefrag/b-shots.pk3\tlevelshots/acc.jpeg\n"
              "cpmrun\t1\tcpm\trun\t\t\tdefrag/b-shots.pk3\tlevelshots/cpmrun.png\n"
              "lvl\t1\tvq3\tlevel\t\t\t\t\n"
              "q3dm1\t0\t\t\tArena Gate\t\tbaseq3/pak0.pk3\tlevelshots/q3dm1.tga\n"
              "run01\t1\tboth\trun\t^1New\ta\tdefrag/z-new.pk3\tlevelshots\\run01.jpg\n"
              "trn\t0\t\t\t\t\t\t\n");
    const std::string said = problems.str();
    for (const char* reason :
         {"scripts/trn.defi\": passed over: packed with method 14 (LZMA)",
          "scripts/huge.defi\": passed over: larger than 65536 bytes", "junk.defi\": passed over: no records",
          "nobrace.defi\": passed over: no records", "lvl.defi\": unknown key \"weather\""})
        EXPECT_TRUE(Contains(said, reason)) << reason << "\n" << said;
}

// OpenArena's own archives: real levelshots and arena files, and no .defi.
TEST_F(MapInfoMakerTest, ReadsOpenArenasArchives)
{
    const fs::path game = m_root / "game";
    if (!MakeOpenArenaGame(game))
        GTEST_SKIP() << "OpenArena's data (Debian's openarena-data) is not installed";
    std::ostringstream out;
    std::ostringstream problems;
    ProgressReport progress;
    ASSERT_EQ(MakeMapList(game, progress, out, problems), 0) << problems.str();
    EXPECT_EQ(problems.str(), "");
    MapInfoTable table;
    std::string error;
    ASSERT_TRUE(table.Read(game / kMapInfoFile, error)) << error;
    const std::string list = ReadFile(game / "maplistdf.txt");
    // The list ends each map with a newline, so counting newlines counts maps. Both files must
    // cover the same number.
    EXPECT_EQ(table.Size(), static_cast<size_t>(std::count(list.begin(), list.end(), '\n')));
    ASSERT_NE(table.Find("aggressor"), nullptr);
    EXPECT_EQ(table.Find("aggressor")->longName, "Aggressor");
    ASSERT_NE(table.Find("oa_rpg3dm2"), nullptr);
    EXPECT_EQ(table.Find("oa_rpg3dm2")->longName, "Trial by Error");
    size_t shots = 0;
    for (size_t at = list.find("maps/"); at != std::string::npos; at = list.find("maps/", at + 1)) {
        // Cuts the name out from between "maps/" and ".bsp". For "maps/aggressor.bsp" at 0, ".bsp"
        // is found at 14, and 14 - 0 - 5 = 9 characters starting at 5 give "aggressor".
        const std::string name = list.substr(at + 5, list.find(".bsp", at) - at - 5);
        const MapInfo* map = table.Find(name);
        ASSERT_NE(map, nullptr) << name;
        EXPECT_FALSE(map->defi) << name;
        // A map may lack a levelshot. The count after the loop keeps this from hiding a run in
        // which hardly any were found.
        if (map->shotEntry.empty())
            continue;
        // Each levelshot is there, whole, as recorded.
        ++shots;
        std::string bytes;
        // 4 << 20 caps the unpacked picture at 4 MiB.
        EXPECT_TRUE(ReadZipEntryNamed(game / map->shotArchive, map->shotEntry, 4 << 20, bytes, error))
            << name << ": " << error;
        EXPECT_GT(bytes.size(), 1000u) << name;
    }
    EXPECT_GT(shots, table.Size() / 2);
}

}  // namespace
