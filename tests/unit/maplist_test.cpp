// Tests of reading the map list, its files and maplist.bat's reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/code_page.h"
#include "files/file.h"
#include "maker/map_list.h"
#include "maplist/maplist.h"
#include "platform/chooser_order.h"
#include "tests/unit/temp_file.h"

namespace {

using Names = std::vector<std::string>;

// The names read from the file, which the names made a slice at a time from the open
// file match, with the size and hash of all its bytes.
Names ReadNames(const std::string& bytes, int* count = nullptr)
{
    TempFile file(bytes);
    std::FILE* f = std::fopen(file.name(), "rb");
    Names names;
    const int n = ReadMapList(f, [&](const char* name) { names.emplace_back(name); });
    std::fclose(f);
    if (count != nullptr)
        *count = n;
    std::error_code ec;
    File opened = File::OpenForReading(file.name(), ec);
    const ListNames read = ReadListNames(opened);
    Names made;
    for (uint32_t start : read.starts)
        made.emplace_back(read.texts.c_str() + start);
    EXPECT_EQ(made, names) << "made as the file is read";
    EXPECT_EQ(read.size, bytes.size());
    EXPECT_EQ(read.hash, HashOfList(bytes));
    return names;
}

struct CleanCase {
    const char* piece;
    const char* name;  // null: skipped
};

TEST(CleanMapName, RemovesEachTextOnceInOrderAndSkipsWhatIsLeftEmpty)
{
    const CleanCase cases[] = {
        {"maps/run01.bsp\n", "run01"},
        {"Maps/Jump_Two.BSP\n", "Jump_Two"},
        {"sub/maps/a1.bsp\n", "sub/a1"},
        {"MAPS/maps/x.bsp\n", "x"},
        {"mapMAPS/s/y.bsp\n", "maps/y"},  // removal 3 makes maps/, which stays
        {"mapmaps/s/\n", "maps/"},        // no second look at what a removal joined
        {"a.bspb.bsp\n", "ab"},
        {"z.Bsp\n", "z.Bsp"},
        {"mAps/q.bSP", "mAps/q.bSP"},
        {" \tname\t \n", " \tname\t "},
        {"a\rb\n", "a\rb"},
        {"\xC4\xE9mo\n", "\xC4\xE9mo"},
        {"\n", nullptr},
        {"maps/.BSP\n", nullptr},
        {"maps/", nullptr},
        {".bsp", nullptr},
        {"", nullptr},
    };
    for (const CleanCase& c : cases) {
        std::string name = "unchanged";
        const bool made = CleanMapName(c.piece, name);
        EXPECT_EQ(made, c.name != nullptr) << c.piece;
        if (made) {
            EXPECT_EQ(name, c.name) << c.piece;
        }
    }
}

// Lines of the usual form, "maps/NAME.bsp", take a quicker way: their names are those
// the five removals give, one after another, also where NAME holds text to remove.
TEST(CleanMapName, TheUsualLinesGiveWhatTheRemovalsGive)
{
    const auto removed = [](std::string piece) {
        for (const char* removal : kMapListRemovals)
            ReplaceInCodePage(piece, removal, "");
        if (!piece.empty() && piece.back() == '\n')
            piece.pop_back();
        return piece;
    };
    // Pieces of the removals and whole ones, which the usual way must leave to them.
    const char* const tokens[] = {"maps/", "Maps/", "MAPS/", ".bsp", ".BSP", "map", "s/", ".b", "sp", "/",
                                  ".",     "x",     "\xE9",  "\x81", "\r"};
    uint32_t seed = 2027;
    for (int round = 0; round < 5000; ++round) {
        std::string piece = "maps/";
        seed = seed * 1103515245u + 12345u;
        for (uint32_t n = (seed >> 16) % 5; n > 0; --n) {
            seed = seed * 1103515245u + 12345u;
            piece += tokens[(seed >> 16) % (sizeof tokens / sizeof tokens[0])];
        }
        piece += round % 2 == 0 ? ".bsp\n" : ".bsp";
        std::string name;
        const std::string expected = removed(piece);
        EXPECT_EQ(CleanMapName(piece.c_str(), name), !expected.empty()) << piece;
        EXPECT_EQ(name, expected) << piece;
    }
}

// The sort on folded prefixes gives the chooser's own order: names that differ
// in case only, only after eight or twelve bytes, are a prefix of another, end
// within the first eight or twelve bytes or hold bytes above ASCII; in small lists,
// and in one so big that the names sharing a start are split by their next bytes
// (all of its names begin "Df-" or "dF-").
TEST(ChooserNames, SortGivesTheChooserOrder)
{
    static const char kBytes[] = {'a', 'A', 'b', 'B', 'z', 'Z', '_', '0', '[', '`', '\x01', '\xC9', '\xE9', '\xFF'};
    std::mt19937 random(9);
    for (int round = 0; round < 51; ++round) {
        ChooserNames names;
        std::vector<std::string> expected;
        const bool big = round == 50;
        for (int i = 0; i < (big ? 300000 : 400); ++i) {
            // A shared start of up to fifteen bytes, then a few of any.
            std::string name = big ? (i % 2 == 0 ? "Df-" : "dF-") : "";
            name += std::string("maps_0123456789").substr(0, random() % 16);
            for (int n = static_cast<int>(random() % 4); n > 0; --n)
                name += kBytes[random() % sizeof kBytes];
            if (name.empty())
                name = "x";
            names.Add(name);
            expected.push_back(name);
        }
        std::sort(expected.begin(), expected.end(), ChooserLess);
        names.Sort();
        ASSERT_EQ(names.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(names[i], expected[i]) << "at " << i;
    }
}

struct ReadCase {
    const char* what;
    std::string bytes;
    Names names;
};

class ReadMapListTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadMapListTest, GivesTheNamesOfTheList)
{
    int count = -1;
    EXPECT_EQ(ReadNames(GetParam().bytes, &count), GetParam().names);
    EXPECT_EQ(count, static_cast<int>(GetParam().names.size()));
}

const std::string k90 = std::string(90, 'q');
const std::string kZero("ab\0cd\nef\n", 9);
const std::string kLeadingZero("\0abc\nx\n", 7);

INSTANTIATE_TEST_SUITE_P(
    Lists, ReadMapListTest,
    testing::Values(
        ReadCase{"lf", "maps/run01.bsp\nMaps/Jump_Two.BSP\nsub/maps/a1.bsp\n", {"run01", "Jump_Two", "sub/a1"}},
        ReadCase{"crlf", "maps/run01.bsp\r\nMaps/Jump_Two.BSP\r\nsub/maps/a1.bsp\r\n", {"run01", "Jump_Two", "sub/a1"}},
        ReadCase{"no final line end", "a\nb", {"a", "b"}},
        ReadCase{"empty", "", {}},
        ReadCase{"blank lines only", "\n\r\n\n", {}},
        ReadCase{"equal lines", "same\nsame\n", {"same", "same"}},
        ReadCase{"ctrl-z ends the content", "a\n\x1A" "b\nc\n", {"a"}},
        ReadCase{"ctrl-z inside a line", "ab\x1A" "cd\n", {"ab"}},
        ReadCase{"ctrl-z inside a usual line", "maps/a\x1A" "b.bsp\r\nmaps/c.bsp\r\n", {"a"}},
        ReadCase{"ctrl-z before slices more of the file", "a\n\x1A" + std::string(200000, 'b'), {"a"}},
        ReadCase{"zero byte cuts the piece", kZero, {"ab", "ef"}},
        ReadCase{"zero byte first", kLeadingZero, {"x"}},
        ReadCase{"byte-order mark at the start", "\xEF\xBB\xBFmaps/a.bsp\r\nmaps/b.bsp\r\n", {"a", "b"}},
        ReadCase{"byte-order mark only", "\xEF\xBB\xBF", {}},
        ReadCase{"byte-order mark before a blank line", "\xEF\xBB\xBF\nx\n", {"x"}},
        ReadCase{"second byte-order mark stays", "\xEF\xBB\xBF\xEF\xBB\xBF" "a\n", {"\xEF\xBB\xBF" "a"}},
        ReadCase{"byte-order mark in the middle stays", "a\n\xEF\xBB\xBF" "b\n", {"a", "\xEF\xBB\xBF" "b"}},
        ReadCase{"half a byte-order mark stays", "\xEF\xBBmaps/a.bsp\n", {"\xEF\xBB" "a"}},
        ReadCase{"79 characters after a byte-order mark", "\xEF\xBB\xBF" + std::string(79, 'm') + "\nz\n",
                 {std::string(79, 'm'), "z"}},
        ReadCase{"lone cr stays", "a\rb\nc\r", {"a\rb", "c\r"}},
        ReadCase{"cr cr lf", "a\r\r\n", {"a\r"}},
        ReadCase{"removed-only lines skipped", "maps/\nrun\nmaps/", {"run"}},
        ReadCase{"78 characters", std::string(78, 'a') + "\n", {std::string(78, 'a')}},
        ReadCase{"79 characters", std::string(79, 'b') + "\nz\n", {std::string(79, 'b'), "z"}},
        ReadCase{"80 characters", std::string(80, 'c') + "\n", {std::string(79, 'c'), "c"}},
        ReadCase{"79 characters in crlf", std::string(79, 'd') + "\r\n", {std::string(79, 'd')}},
        ReadCase{"99 characters", "maps/" + k90 + ".bsp\n", {std::string(74, 'q'), std::string(16, 'q')}},
        // Each piece's name ends one byte further than the piece did.
        ReadCase{"long line without a line end", std::string(79 * 3 + 5, 'r'),
                 {std::string(79, 'r'), std::string(79, 'r'), std::string(79, 'r'), std::string(5, 'r')}},
        // ".b" ends the first piece and "sp" begins the next: neither is removed.
        ReadCase{"removal across pieces", std::string(77, 'x') + ".bsp\n", {std::string(77, 'x') + ".b", "sp"}}),
    [](const testing::TestParamInfo<ReadCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(ReadMapList, CrLfSplitAcrossTheReadBufferIsOneLineEnd)
{
    // Put the CR of one line end on the last byte of the first 64 KiB and its LF after it.
    std::string bytes;
    const std::string line = std::string(30, 'm') + "\r\n";
    while (bytes.size() + line.size() < 65536)
        bytes += line;
    bytes += std::string(65535 - bytes.size(), 'k') + "\r\nlast\r\n";
    for (const std::string& name : ReadNames(bytes))
        EXPECT_EQ(name.find('\r'), std::string::npos) << name;
    EXPECT_EQ(ReadNames(bytes).back(), "last");
}

TEST(ReadMapList, ArbitraryBytesNeverGiveAnEmptyNameOrALineEnd)
{
    uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        const char alphabet[] = {'\r', '\n', 0x1A, '\0', 'a', '.', 'b', 's', 'p', 'm', '/', '\xFF'};
        for (int i = 0; i < 300; ++i) {
            seed = seed * 1103515245u + 12345u;
            bytes += alphabet[(seed >> 16) % sizeof alphabet];
        }
        for (const std::string& name : ReadNames(bytes)) {
            EXPECT_FALSE(name.empty());
            EXPECT_EQ(name.find('\n'), std::string::npos);
            EXPECT_LE(name.size(), 79u);
        }
    }
}

// Lines of every length about a piece's end, with CR LF or LF, a lone CR, a zero byte or
// text to remove, over more than one slice of the file: the names made where the lines
// lie are those made piece by piece.
TEST(ReadMapList, LinesReadWhereTheyLieGiveTheNamesOfTheirPieces)
{
    const char* const tokens[] = {"maps/", ".bsp", "Maps/", ".BSP", "x", "\r", ".", "/", "\xE9"};
    uint32_t seed = 77;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::string bytes;
    while (bytes.size() < 200000) {
        std::string line = next(2) != 0 ? "maps/" : "";
        for (uint32_t n = next(4); n > 0; --n)
            line += next(3) != 0 ? std::string(tokens[next(9)]) : std::string(1, '\0');
        line += std::string(next(4) == 0 ? 70 + next(12) : next(8), 'y');
        line += next(2) != 0 ? ".bsp" : "";
        bytes += line + (next(2) != 0 ? "\r\n" : "\n");
    }
    EXPECT_FALSE(ReadNames(bytes).empty());
}

// The hash of a file read piecewise is that of its bytes, and tells apart bytes that
// differ anywhere, also past the first 64 KiB.
TEST(HashOfList, FileAndBytesAgreeAndAChangeAnywhereShows)
{
    for (size_t size : {0, 1, 65535, 65536, 65537, 200000}) {
        std::string bytes(size, ' ');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>('a' + i % 26);
        TempFile temp(bytes);
        std::error_code ec;
        File file = File::OpenForReading(temp.name(), ec);
        size_t read = 0;
        const size_t hash = HashOfList(file, read);
        EXPECT_EQ(read, size);
        EXPECT_EQ(hash, HashOfList(bytes)) << size;
        if (size > 0) {
            std::string changed = bytes;
            changed.back() = '!';
            EXPECT_NE(HashOfList(changed), hash) << size;
        }
    }
}

// What the progress window shows of what kivo-maplist wrote so far.
TEST(LastProgressLine, TakesTheLastWellFormedCompleteLine)
{
    const struct {
        const char* text;
        bool found;
        long long done;
        long long total;
    } cases[] = {
        {"", false, 0, 0},
        {"3 10", false, 0, 0},                    // not complete yet
        {"3 10\n", true, 3, 10},
        {"3 10\r\n", true, 3, 10},                 // as cmd.exe's echo writes it
        {"1 10\n2 10\n4 1", true, 2, 10},          // the last line is still being written
        {"1 10\n2 10\nnonsense\n", true, 2, 10},  // malformed lines are skipped
        {"7 9\n11 10\n", true, 7, 9},             // more read than there are
        {"-1 10\n", false, 0, 0},
        {"3  10\n", false, 0, 0},
        {" 3 10\n", false, 0, 0},
        {"3 10 \n", false, 0, 0},
        {"3\n", false, 0, 0},
        {"0 0\n", true, 0, 0},
        {"1 1000000000000000\n", false, 0, 0},      // more digits than are read
        {"999999999999999 999999999999999\n", true, 999999999999999, 999999999999999},
    };
    for (const auto& c : cases) {
        MapListProgress progress;
        EXPECT_EQ(LastProgressLine(c.text, progress), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(progress.done, c.done) << c.text;
            EXPECT_EQ(progress.total, c.total) << c.text;
        }
    }
}

// kivo-maplist's report, as it writes it, is what the progress window reads.
TEST(LastProgressLine, ReadsWhatTheMakerWrites)
{
    std::string written;
    ProgressReport report([&](std::string_view line) { written += line; });
    report.Start(12);
    MapListProgress progress;
    ASSERT_TRUE(LastProgressLine(written, progress)) << written;
    EXPECT_EQ(progress.done, 0);
    EXPECT_EQ(progress.total, 12);
    report.Finish();
    ASSERT_TRUE(LastProgressLine(written, progress)) << written;
    EXPECT_EQ(progress.done, 12);
    EXPECT_EQ(progress.total, 12);

    ASSERT_TRUE(LastProgressLine(ProgressLine({999999999999999, 999999999999999}), progress));
    EXPECT_EQ(progress.done, 999999999999999);
}

}  // namespace

// The reason the window gives when maplist.bat made no list: the last line it wrote on its standard error.
TEST(LastErrorLine, TakesTheLastLineThatSaysSomething)
{
    const std::string longLine(400, 'x');
    const struct {
        std::string text;
        std::string line;
    } cases[] = {
        {"", ""},
        {" \r\n\t\n", ""},
        {"kivo-maplist: cannot make a new map list beside ./maplistdf.txt: Permission denied\n",
         "kivo-maplist: cannot make a new map list beside ./maplistdf.txt: Permission denied"},
        {"skipped a b\nthe reason\n", "the reason"},
        {"skipped\nthe reason", "the reason"},                     // no line end after the last
        {"first\r\nthe reason\r\n\r\n  \r\n", "the reason"},          // cmd.exe's line ends, blank lines after
        {"  indented reason \t\n", "indented reason"},
        {"a\x1b[31mred\x07\n", "a [31mred "},                        // no control characters in the box
        {longLine + "\n", std::string(300, 'x') + "..."},
        {"only line", "only line"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastErrorLine(c.text), c.line) << c.text;
}

// The kept standard error of a batch may be long; its end is read from the start of a line.
TEST(ReadFileTail, GivesTheEndFromTheStartOfALine)
{
    const struct {
        std::string bytes;
        long tail;
        std::string expected;
    } cases[] = {
        {"", 10, ""},
        {"one\ntwo\n", 100, "one\ntwo\n"},
        {"one\ntwo\n", 8, "one\ntwo\n"},
        {"one\ntwo\n", 7, "two\n"},
        {"one\ntwo\n", 6, "two\n"},   // "e\ntwo\n": the cut line is left out
        {"one\ntwo\n", 4, "two\n"},   // exactly the last line
        {"one\ntwo\n", 3, ""},        // not even one whole line
    };
    for (const auto& c : cases) {
        TempFile file(c.bytes);
        EXPECT_EQ(ReadFileTail(file.name(), c.tail), c.expected) << c.bytes << " " << c.tail;
    }
    EXPECT_EQ(ReadFileTail("", 100), "");
    EXPECT_EQ(ReadFileTail("no-such-file.txt", 100), "");
}
