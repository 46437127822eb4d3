// kivo-maplist run as maplist.bat runs it: command lines and exit statuses,
// what it does to an existing list when things go wrong, runs at once, and the
// progress it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "maker/list_record.h"
#include "tests/unit/maker_fixture.h"
#include "tests/unit/standin.h"
#include "tests/unit/zip_maker.h"

namespace fs = std::filesystem;

namespace {

// Put in place before a run. None of the test archives holds this map, so finding the line
// afterwards means that the list was not rewritten.
const std::string kOldList = "maps/old.bsp\n";

// The result of one run: its exit status and everything it wrote to standard output and standard
// error.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Expected messages take their wording from the standard library here, so the tests hold no
// system's error text of their own.
std::string Reason(std::errc error) { return std::make_error_code(error).message(); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every file and folder under `root`, relative to it, but for the tests' own run/ folder.
std::set<std::string> Tree(const fs::path& root)
{
    std::set<std::string> tree;
    std::error_code ec;
    // An error ends the walk, and the names collected so far are returned.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // The run folder holds the captured output and the script, which change with the runs
        // themselves. Leaving it out lets a tree taken before a run be compared with one taken
        // after it.
        if (it.depth() == 0 && it->path().filename() == "run")
            it.disable_recursion_pending();
        else
            tree.insert(fs::relative(it->path(), root).generic_string());
    }
    return tree;
}

#ifndef _WIN32
// Looks for ".tmp" anywhere in the relative paths, at any depth. The tests call it after a run to
// see that no half-written list stayed behind, whether the run succeeded or failed.
bool HoldsATemporaryFile(const fs::path& folder)
{
    for (const std::string& name : Tree(folder)) {
        if (Contains(name, ".tmp"))
            return true;
    }
    return false;
}

// Single quotes keep spaces and dollar signs in a path from being read by the shell. The path
// itself must not hold a single quote, which would end the quoting early.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Run by root, the program meets the permissions a player meets only as another user.
std::string AsAPlayer() { return geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : ""; }
#endif

// Gives each test a game folder with an empty defrag in it and, beside it, a run folder for
// captured output, so that nothing the tests capture lands in the folder the program reads. Run
// starts the program with arguments, and outside Windows it goes through Shell, which takes a
// whole shell line.
class MapListProgramTest : public ScratchFolderTest {
protected:
    void SetUp() override
    {
        // Has to come first: it makes m_root, from which the paths below are built.
        ScratchFolderTest::SetUp();
        m_game = m_root / "game";
        m_run = m_root / "run";
        fs::create_directories(m_game / "defrag");
        fs::create_directories(m_run);
    }

    // kivo-maplist with `args`, in `cwd`, with the environment variables `env`.
    Outcome Run(const fs::path& cwd, const std::string& args, const std::vector<std::pair<std::string, std::string>>& env = {})
    {
#ifdef _WIN32
        // The variables are set in the test process itself, because the child started by
        // std::system inherits them. Setting them to an empty string after the run removes them
        // again, so they do not reach later runs.
        for (const auto& [name, value] : env)
            _putenv_s(name.c_str(), value.c_str());
        const fs::path program = standin::BuildFolder() / "kivo-maplist.exe";
        // cmd.exe drops the outer quotes of a line that starts with one.
        const std::string command = "\"cd /d \"" + cwd.string() + "\" && \"" + program.string() + "\" " + args +
                                    " > \"" + (m_run / "out").string() + "\" 2> \"" + (m_run / "err").string() + "\"\"";
        // On Windows this is the exit code of the command itself and needs no decoding, unlike the
        // wait status in Shell.
        const int status = std::system(command.c_str());
        for (const auto& [name, value] : env)
            _putenv_s(name.c_str(), "");
        // Standard output and error are text: CR LF line ends.
        const auto text = [](std::string bytes) {
            // Erases just the CR and leaves the LF: "a\r\nb" becomes "a\nb". A CR that no LF
            // follows stays.
            for (size_t at; (at = bytes.find("\r\n")) != std::string::npos;)
                bytes.erase(at, 1);
            return bytes;
        };
        return {status, text(ReadFile(m_run / "out")), text(ReadFile(m_run / "err"))};
#else
        // Assignments written before a command hold for that command alone. With
        // KIVO_MAPLIST_PROGRESS set to /x and no arguments the line becomes
        // KIVO_MAPLIST_PROGRESS='/x' "$MAPLIST", and it takes effect even though the script unsets
        // that variable at its start.
        std::string line;
        for (const auto& [name, value] : env)
            line += name + "=" + Quoted(value) + " ";
        return Shell(cwd, line + "\"$MAPLIST\" " + args);
#endif
    }

#ifndef _WIN32
    // The shell line `line` in `cwd`, where "$MAPLIST" is the program. HOME is the
    // scratch folder, so that the machine's own per-user game folders do not count.
    Outcome Shell(const fs::path& cwd, const std::string& line)
    {
        // The line goes into a script file, so its own quotes need no second round of quoting for
        // std::system. The two variables are unset in case the tests' own environment has them.
        // Status 99 marks a failed cd, apart from the 0, 1 and 2 that the tests expect of the
        // program.
        WriteFile(m_run / "run.sh", "unset KIVO_MAPLIST_PROGRESS XDG_DATA_HOME\ncd " + Quoted(cwd) + " || exit 99\n" + line + "\n");
        const fs::path program = standin::BuildFolder() / "kivo-maplist";
        // The time limit turns a run that hangs, for example on opening a FIFO, into a failure:
        // timeout then exits with 124, which no test expects.
        const std::string command = "HOME=" + Quoted(m_root) + " MAPLIST=" + Quoted(program) + " timeout 120 sh " +
                                    Quoted(m_run / "run.sh") + " > " + Quoted(m_run / "out") + " 2> " +
                                    Quoted(m_run / "err");
        const int status = std::system(command.c_str());
        // std::system returns a wait status here, not an exit status. A death by signal is mapped
        // as shells do it, so signal 11 gives 139 and cannot be taken for an ordinary failure.
        const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return {exitStatus, ReadFile(m_run / "out"), ReadFile(m_run / "err")};
    }
#endif

    fs::path m_game;
    fs::path m_run;
};

TEST_F(MapListProgramTest, CommandLinesGiveTheirOutputAndStatusAndWriteOnlyTheList)
{
    WriteFile(m_game / "defrag" / "maps.pk3", MakeZip({{"maps/run01.bsp"}}));
    fs::create_directories(m_root / "-odd" / "defrag");
    WriteFile(m_root / "file.txt", "not a folder");
    const std::string usage = "Usage: kivo-maplist [--help] [--version] [GAME_FOLDER]\n";
    const std::string found = "kivo-maplist: 1 maps found, 1 archives read, 0 archives skipped, 0 folders skipped, 0 names left out\n";
    const std::string nothing = "kivo-maplist: 0 maps found, 0 archives read, 0 archives skipped, 0 folders skipped, 0 names left out\n";
    const struct {
        std::string args;
        bool inGame;          // run in the game folder, else in the folder above it
        int status;
        std::string out;      // the whole of standard output, or its start for the usage
        std::string err;      // a part of standard error; empty: none at all
        const char* written;  // the list it makes, relative to the folder above the game's
    } cases[] = {
        {"--help", true, 0, usage, "", nullptr},
        {"--version", true, 0, "kivo-maplist " KIVO_VERSION "\n", "", nullptr},
        {"--version game", false, 0, "kivo-maplist " KIVO_VERSION "\n", "", nullptr},
        {"--bogus", true, 2, "", "kivo-maplist: unknown option --bogus\n" + usage, nullptr},
        {"-x game", false, 2, "", "kivo-maplist: unknown option -x\n" + usage, nullptr},
        {"game game", false, 2, "", "more than one game folder given\n" + usage, nullptr},
        {"", true, 0, found, "", "game/maplistdf.txt"},
        {"game", false, 0, found, "", "game/maplistdf.txt"},
        {"-- -odd", false, 0, nothing, "", "-odd/maplistdf.txt"},
        {"missing", false, 1, "",
         "kivo-maplist: cannot use missing as the game folder: " + Reason(std::errc::no_such_file_or_directory), nullptr},
        {"file.txt", false, 1, "", "kivo-maplist: cannot use file.txt as the game folder: not a folder", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("kivo-maplist " + c.args);
        const std::set<std::string> before = Tree(m_root);
        const Outcome outcome = Run(c.inGame ? m_game : m_root, c.args);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(c.out == usage ? outcome.out.substr(0, usage.size()) : outcome.out, c.out);
        EXPECT_TRUE(c.err.empty() ? outcome.err.empty() : Contains(outcome.err, c.err)) << outcome.err;
        std::set<std::string> expected = before;
        if (c.written != nullptr) {
            expected.insert(c.written);
            expected.insert(std::string(c.written) + ".kivo");  // what kivo-maplist made, beside it
            expected.insert(std::string(c.written) + ".maps");  // and what the archives say of the maps
        }
        EXPECT_EQ(Tree(m_root), expected);
        if (c.written != nullptr) {
            fs::remove(m_root / c.written);
            fs::remove(m_root / (std::string(c.written) + ".kivo"));
            fs::remove(m_root / (std::string(c.written) + ".maps"));
        }
    }
    EXPECT_TRUE(std::regex_match(KIVO_VERSION, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
}

// Started in a folder that is no game folder (the zip extracted into Downloads), it
// writes no list: an empty one would follow the files into the game folder and stay.
TEST_F(MapListProgramTest, WritesNoListWhereThereIsNeitherBaseq3NorDefrag)
{
    // The engines' per-user folder, relative to the folder it runs in.
#ifdef _WIN32
    const std::string home = "../AppData/Quake3/";
    // Each case runs in m_root/caseN, so "../AppData" seen from there is the same folder as the
    // one this variable names.
    const std::vector<std::pair<std::string, std::string>> env{{"APPDATA", (m_root / "AppData").string()}};
#else
    // Shell sets HOME to m_root, and "../.q3a" seen from m_root/caseN is therefore the .q3a folder
    // in that home.
    const std::string home = "../.q3a/";
    const std::vector<std::pair<std::string, std::string>> env;  // HOME is the scratch folder
#endif
    const std::string notGame = "this seems not to be the game folder; no map list written";
    const struct {
        const char* what;
        std::vector<std::string> folders;  // made in the folder it runs in
        int status;
        // With a baseq3 or defrag present, even an empty one, the old list is expected to be
        // replaced by an empty list with status 0. Without either, the old list must survive with
        // status 1.
        std::string list;  // the list afterwards
        std::string err;   // a part of standard error; empty: none at all
    } cases[] = {
        {"neither", {}, 1, kOldList, "found neither baseq3 nor defrag in "},
        {"other folders only", {"maps", "baseq2"}, 1, kOldList, notGame},
        {"an empty baseq3", {"baseq3"}, 0, "", ""},
        {"an empty defrag", {"defrag"}, 0, "", ""},
        // The folder it writes into decides, not a per-user folder that happens to exist.
        {"a per-user folder with defrag", {home + "defrag"}, 1, kOldList, notGame},
        {"a per-user baseq3 that a game once made", {home + "baseq3"}, 1, kOldList, notGame},
        {"baseq3 here and in the per-user folder", {"baseq3", home + "baseq3"}, 0, "", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = m_root / ("case" + std::to_string(n++));
        for (const std::string& data : c.folders)
            fs::create_directories(folder / data);
        // Also makes the folder itself in the first case, which has no folders to create.
        WriteFile(folder / "maplistdf.txt", kOldList);
        const Outcome outcome = Run(folder, "", env);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(ReadFile(folder / "maplistdf.txt"), c.list);
        EXPECT_TRUE(c.err.empty() ? outcome.err.empty() : Contains(outcome.err, c.err)) << outcome.err;
        if (c.status != 0) {
            // The message has to contain the caseN name, so a player can see which folder was
            // searched.
            EXPECT_TRUE(Contains(outcome.err, folder.filename().string())) << "does not say where it looked";
            EXPECT_EQ(outcome.out, "");
        }
        // The per-user folders lie beside the caseN folders and not inside them, so without this
        // the next case would find them too.
        fs::remove_all(m_root / ".q3a");
        fs::remove_all(m_root / "AppData");
    }
}

TEST_F(MapListProgramTest, ReportsProgressToAnExistingFileOnly)
{
    WriteFile(m_game / "defrag" / "a.pk3", MakeZip({{"maps/a.bsp"}}));
    WriteFile(m_game / "defrag" / "b.pk3", MakeZip({{"maps/b.bsp"}}));
    WriteFile(m_game / "defrag" / "maps" / "c.bsp", "x");
    const fs::path progress = m_root / "progress";
    WriteFile(progress, "earlier\n");
    fs::create_directories(m_root / "a-folder");
#ifndef _WIN32
    WriteFile(m_root / "target", "untouched");
    fs::create_symlink(m_root / "target", m_root / "link");
    ASSERT_EQ(mkfifo((m_root / "fifo").c_str(), 0600), 0);
#endif
    const struct {
        const char* what;
        fs::path file;
    } cases[] = {
        {"an existing file", progress},
        {"a missing file", m_root / "missing"},
        {"an empty variable", ""},
        {"a folder", m_root / "a-folder"},
#ifndef _WIN32
        {"a link to a file", m_root / "link"},
        {"a FIFO without a reader", m_root / "fifo"},
#endif
    };
    const std::set<std::string> before = Tree(m_root);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = Run(m_game, "", {{"KIVO_MAPLIST_PROGRESS", c.file.string()}});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(ReadFile(m_game / "maplistdf.txt"), "maps/a.bsp\nmaps/b.bsp\nmaps/c.bsp\n");
        fs::remove(m_game / "maplistdf.txt");
        fs::remove(m_game / "maplistdf.txt.kivo");
        fs::remove(m_game / "maplistdf.txt.maps");
    }
    EXPECT_EQ(Tree(m_root), before);  // nothing made, followed or replaced
#ifndef _WIN32
    EXPECT_EQ(ReadFile(m_root / "target"), "untouched");
#endif

    // Two archives and a maps folder: "0 3" first, "3 3" last, never going back.
    std::istringstream lines(ReadFile(progress));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "earlier");
    std::vector<int> done;
    while (std::getline(lines, line)) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, std::regex("([0-9]+) 3"))) << line;
        done.push_back(std::stoi(match[1]));
    }
    ASSERT_GE(done.size(), 2u);
    EXPECT_EQ(done.front(), 0);
    EXPECT_EQ(done.back(), 3);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
}

TEST_F(MapListProgramTest, ReadsTheEnginesPerUserFoldersThatExist)
{
    WriteFile(m_game / "defrag" / "game.pk3", MakeZip({{"maps/ingame.bsp"}}));
#ifdef _WIN32
    const std::vector<std::pair<std::string, std::string>> env{{"APPDATA", (m_root / "AppData").string()}};
    const fs::path homes[] = {m_root / "AppData" / "Quake3"};
#else
    const std::vector<std::pair<std::string, std::string>> env;  // HOME is the scratch folder
    // The second of these is the usual place for user data when XDG_DATA_HOME is not set, and
    // Shell unsets it. All three lie under m_root, which is HOME for the run.
    const fs::path homes[] = {m_root / ".q3a", m_root / ".local" / "share" / "Quake3",
                              m_root / ".var" / "app" / "org.ioquake3.ioquake3" / "data" / "q3a"};
#endif
    // Built in the order the list must have: home0, home1 and so on, then ingame, which is
    // alphabetical as well.
    std::string expected;
    for (size_t i = 0; i < std::size(homes); ++i) {
        const std::string map = "home" + std::to_string(i);
        // Even places use defrag and odd ones baseq3, so three homes cover both kinds of data
        // folder.
        WriteFile(homes[i] / (i % 2 == 0 ? "defrag" : "baseq3") / "maps.pk3", MakeZip({{"maps/" + map + ".bsp"}}));
        expected += "maps/" + map + ".bsp\n";
    }
    expected += "maps/ingame.bsp\n";
    const Outcome outcome = Run(m_game, "", env);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadFile(m_game / "maplistdf.txt"), expected);
}

#ifdef _WIN32
// An archive that another program holds open without sharing cannot be read: the list stays.
TEST_F(MapListProgramTest, KeepsTheListWhenTheOnlyArchiveIsLockedByAnotherProgram)
{
    const fs::path archive = m_game / "defrag" / "maps.pk3";
    WriteFile(archive, MakeZip({{"maps/run01.bsp"}}));
    WriteFile(m_game / "maplistdf.txt", kOldList);
    // A share mode of 0 refuses every other attempt to open the file until the handle is closed.
    const HANDLE lock = CreateFileW(archive.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const Outcome outcome = Run(m_game, "");
    // Closed right after the run, because TearDown could not remove the archive while it is held
    // open.
    CloseHandle(lock);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(ReadFile(m_game / "maplistdf.txt"), kOldList);
    EXPECT_TRUE(Contains(outcome.err, "maps.pk3: ")) << outcome.err;
    EXPECT_TRUE(Contains(outcome.err, "is left as it was")) << outcome.err;
}
#endif

#ifndef _WIN32
// Whatever could not be read, a list of found maps is never replaced by an empty one.
TEST_F(MapListProgramTest, KeepsTheListWhenWhatCouldNotBeReadMayHoldTheMaps)
{
    const std::string good = MakeZip({{"maps/run01.bsp"}});
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // relative to defrag/
        std::string prepare;                                     // shell commands in the game folder
        std::string list;                                        // the list afterwards
        // Status 1 does not always mean that the old list stays: with one good archive beside a
        // locked one, a new list is written from the good one and the status is still 1.
        int status;
        std::string err;
        // The default lets the cases that do not check the summary leave this field out.
        const char* summary = nullptr;  // when given, the whole of standard output
    } cases[] = {
        {"an unreadable archive", {{"maps.pk3", good}}, "chmod 000 defrag/maps.pk3", kOldList, 1,
         "maps.pk3: " + Reason(std::errc::permission_denied)},
        {"an unreadable data folder", {{"maps.pk3", good}}, "chmod 000 defrag", kOldList, 1,
         "/defrag: " + Reason(std::errc::permission_denied)},
        {"a data folder that is a link to nothing", {}, "rmdir defrag && ln -s nowhere defrag", kOldList, 1,
         "/defrag: a link to something that does not exist"},
        {"an unreadable maps folder", {{"maps/loose.bsp", "x"}}, "chmod 000 defrag/maps", kOldList, 1,
         "/defrag/maps: " + Reason(std::errc::permission_denied)},
        {"an archive that is a FIFO", {}, "mkfifo defrag/pipe.pk3", kOldList, 1, "pipe.pk3: a FIFO, not an archive"},
        {"an archive that is a link to nothing", {}, "ln -s nowhere.pk3 defrag/gone.pk3", kOldList, 1,
         "gone.pk3: a link to something that does not exist"},
        {"damaged archives only", {{"bad.pk3", "not a zip at all, but long enough to look for one"}, {"empty.pk3", ""}}, "",
         kOldList, 1, "no map found, and 2 archives or folders could not be read"},
        {"an unreadable archive beside a good one", {{"good.pk3", good}, {"locked.pk3", good}},
         "chmod 000 defrag/locked.pk3", "maps/run01.bsp\n", 1, "locked.pk3: " + Reason(std::errc::permission_denied),
         "kivo-maplist: 1 maps found, 1 archives read, 1 archives skipped, 0 folders skipped, 0 names left out\n"},
        {"nothing installed and nothing unreadable", {}, "", "", 0, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, so permissions taken away in one cannot disturb the next.
        const fs::path game = m_root / ("case" + std::to_string(n++));
        fs::create_directories(game / "defrag");
        for (const auto& [name, bytes] : c.files)
            WriteFile(game / "defrag" / name, bytes);
        WriteFile(game / "maplistdf.txt", kOldList);
        // The order matters. First everything is opened up, since the files may belong to root
        // while the program runs as another user; the capital X adds the right to enter folders
        // without making plain files executable. Then the case takes away what it needs to, and
        // the change of user comes last, so that it applies to the program and not to the
        // preparation.
        const Outcome outcome =
            Shell(game, "chmod -R a+rwX . && " + (c.prepare.empty() ? "" : c.prepare + " && ") + AsAPlayer() + "\"$MAPLIST\"");
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_EQ(ReadFile(game / "maplistdf.txt"), c.list);
        EXPECT_TRUE(c.err.empty() ? outcome.err.empty() : Contains(outcome.err, c.err)) << outcome.err;
        if (c.summary != nullptr) {
            EXPECT_EQ(outcome.out, c.summary);
        }
        // Checked for successes and failures alike: neither may leave a temporary file.
        EXPECT_FALSE(HoldsATemporaryFile(game));
    }
}

TEST_F(MapListProgramTest, LeavesOutNamesTheGameWouldSplitOrCutShortOneLineEach)
{
    // "maps/" is 5 bytes and ".bsp" is 4, so 5 + 54 + 4 = 63 just fits and has to be listed. The
    // entry with one more n comes to 64 and must be left out.
    const std::string longest(54, 'n');  // maps/NAME.bsp in the game's 63 bytes
    // Eight entries, of which six must go: those with a space, a semicolon, a quote, a plus sign
    // or bytes above 0x7f, and the one that is too long.
    WriteFile(m_game / "defrag" / "names.pk3",
              MakeZip({{"maps/x +exec evil.bsp"}, {"maps/semi;quit.bsp"}, {"maps/a\"b.bsp"}, {"maps/a+b.bsp"},
                       {"maps/\xC3\xA9t\xC3\xA9.bsp"}, {"maps/" + longest + ".bsp"}, {"maps/" + longest + "n.bsp"}, {"maps/fine-name_1.bsp"}}));
    const Outcome outcome = Run(m_game, "");
    // Names left out are reported but are no failure.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(ReadFile(m_game / "maplistdf.txt"), "maps/fine-name_1.bsp\nmaps/" + longest + ".bsp\n");
    EXPECT_TRUE(Contains(outcome.out, "2 maps found, 1 archives read, 0 archives skipped, 0 folders skipped, 6 names left out"));
    std::istringstream err(outcome.err);
    std::vector<std::string> lines;
    for (std::string line; std::getline(err, line);)
        lines.push_back(line);
    // The count is exact, so a name reported twice, or one that breaks its message over two lines,
    // fails here before the contents are looked at.
    ASSERT_EQ(lines.size(), 6u) << outcome.err;
    for (const char* name : {"x +exec evil", "semi;quit", "a\"b", "a+b", "nnnnn.bsp\": name longer than", "above 0x7f"})
        EXPECT_TRUE(Contains(outcome.err, name)) << name;
}

TEST_F(MapListProgramTest, FailuresSayTheSystemsReasonAndLeaveTheListAsItWas)
{
    // A line is 13 bytes plus the digits of its number: 400 × 13 + 1090 digits = 6290 bytes. That
    // is well over the 2 × 512 = 1024 bytes which the file size limit below allows, so the list
    // cannot be written whole.
    std::vector<ZipEntry> maps;  // a list of about 6 KB
    for (int i = 0; i < 400; ++i)
        maps.push_back({"maps/run" + std::to_string(i) + ".bsp"});
    WriteFile(m_game / "defrag" / "maps.pk3", MakeZip(maps));
    WriteFile(m_game / "maplistdf.txt", kOldList);
    // Each line brings about one failure and hands on the program's status. Removing the folder
    // the shell stands in leaves the program without a current folder. The read-only case saves
    // the status in s, because the chmod that makes the folder writable again would replace it.
    // Ignoring XFSZ is inherited by the program, so going over the limit comes back as a write
    // error and does not kill it.
    const struct {
        const char* what;
        std::string line;
        std::string err;
        bool listIsAFolder;
    } cases[] = {
        {"a deleted working directory", "mkdir gone && cd gone && rmdir ../gone && \"$MAPLIST\"",
         "kivo-maplist: cannot find the current folder, the game folder: " + Reason(std::errc::no_such_file_or_directory)},
        {"a read-only game folder", "chmod 555 . && " + AsAPlayer() + "\"$MAPLIST\"; s=$?; chmod 755 .; exit $s",
         "maplistdf.txt: " + Reason(std::errc::permission_denied)},
        // Room for the messages (in blocks of 512 bytes), not for the list.
        {"a file size limit", "trap '' XFSZ; ulimit -f 2; \"$MAPLIST\"", Reason(std::errc::file_too_large)},
        {"a list that is a folder", "rm maplistdf.txt && mkdir maplistdf.txt && \"$MAPLIST\"",
         "maplistdf.txt: " + Reason(std::errc::is_a_directory), true},
    };
    // The cases share one game folder, so each has to leave it as the next expects it, with the
    // old list in place and the folder writable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = Shell(m_game, c.line);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(Contains(outcome.err, c.err)) << outcome.err;
        // This case put a folder where the list was. fs::remove takes away an empty folder only
        // and throws otherwise, so it also shows that the run left nothing inside. The old list is
        // then written again for the checks that all the cases share.
        if (c.listIsAFolder) {
            EXPECT_TRUE(fs::is_directory(m_game / "maplistdf.txt"));
            fs::remove(m_game / "maplistdf.txt");
            WriteFile(m_game / "maplistdf.txt", kOldList);
        }
        EXPECT_EQ(ReadFile(m_game / "maplistdf.txt"), kOldList);
        EXPECT_FALSE(HoldsATemporaryFile(m_game));
    }
}

// A file system of 16 KiB mounted at `folder` for the life of the object, where that is allowed.
struct SmallFileSystem {
    explicit SmallFileSystem(const fs::path& at) : folder(at)
    {
        fs::create_directories(folder);
        there = std::system(("mount -t tmpfs -o size=16k kivo-test " + Quoted(folder) + " 2>/dev/null").c_str()) == 0;
    }
    ~SmallFileSystem()
    {
        if (there)
            EXPECT_EQ(std::system(("umount " + Quoted(folder)).c_str()), 0);
    }
    fs::path folder;
    bool there = false;
};

// A full disk: the game folder on a tiny file system of its own, its maps on another.
TEST_F(MapListProgramTest, FullDiskSaysSoAndLeavesTheListAsItWas)
{
    const fs::path full = m_root / "full";
    const SmallFileSystem mounted(full);
    if (!mounted.there)
        GTEST_SKIP() << "cannot mount a small file system here (not root?)";
    std::vector<ZipEntry> maps;
    for (int i = 0; i < 3000; ++i)
        maps.push_back({"maps/a-map-with-a-longish-name-" + std::to_string(i) + ".bsp"});
    WriteFile(m_root / "data" / "maps.pk3", MakeZip(maps));
    fs::create_directory_symlink(m_root / "data", full / "defrag");
    WriteFile(full / "maplistdf.txt", kOldList);
    const Outcome outcome = Shell(full, "\"$MAPLIST\"");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Contains(outcome.err, Reason(std::errc::no_space_on_device))) << outcome.err;
    EXPECT_EQ(ReadFile(full / "maplistdf.txt"), kOldList);
    EXPECT_FALSE(HoldsATemporaryFile(full));
}

// A full disk where the new list would fit but not its record: the list is not
// replaced, so that it and its record still go together, and the run says why.
TEST_F(MapListProgramTest, ARecordThatCannotBeWrittenLeavesTheListAndItsRecordAsTheyWere)
{
    const fs::path full = m_root / "full";
    const SmallFileSystem mounted(full);
    if (!mounted.there)
        GTEST_SKIP() << "cannot mount a small file system here (not root?)";
    fs::create_directory_symlink(m_root / "data", full / "defrag");
    WriteFile(m_root / "data" / "p000.pk3", MakeZip({{"maps/m000.bsp"}}));
    ASSERT_EQ(Shell(full, "\"$MAPLIST\"").status, 0);
    const std::string list = ReadFile(full / "maplistdf.txt");
    const std::string record = ReadFile(full / "maplistdf.txt.kivo");
    // Many archives of one map each: a short list, a long record.
    for (int i = 1; i < 200; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%03d.pk3", i);
        WriteFile(m_root / "data" / name, MakeZip({{"maps/m" + std::string(name, 4) + ".bsp"}}));
    }
    const Outcome outcome = Shell(full, "\"$MAPLIST\"");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Contains(outcome.err, "maplistdf.txt: " + Reason(std::errc::no_space_on_device))) << outcome.err;
    EXPECT_EQ(ReadFile(full / "maplistdf.txt"), list);
    EXPECT_EQ(ReadFile(full / "maplistdf.txt.kivo"), record);
    EXPECT_TRUE(MapListMadeByMaker(full));
    EXPECT_EQ(CheckMapList(full), MapListState::kMadeOutOfDate);
    EXPECT_FALSE(HoldsATemporaryFile(full));
}

// Four runs at once, with a reader polling the list all the while: each run
// succeeds, and the reader only ever sees the old list or the whole new one.
TEST_F(MapListProgramTest, FourRunsAtOnceNeverShowAPartialList)
{
    // Few archives and a long list (400 KB): the runs spend their time writing it.
    std::string expected;
    // The numbers are padded with zeros, so the order in which the names are made here is also
    // their sorted order. Without the padding, m10 would sort before m2 and the expected text
    // would not match.
    for (int a = 0; a < 20; ++a) {
        std::vector<ZipEntry> entries;
        for (int m = 0; m < 1000; ++m) {
            char name[32];
            std::snprintf(name, sizeof name, "maps/m%02d_%03d.bsp", a, m);
            entries.push_back({name});
            expected += std::string(name) + "\n";
        }
        WriteFile(m_game / "defrag" / ("maps" + std::to_string(a) + ".pk3"), MakeZip(entries));
    }
    WriteFile(m_game / "maplistdf.txt", kOldList);

    // Set by the thread when the script has ended, and polled by the reading loop.
    std::atomic<bool> finished{false};
    Outcome outcome{};
    // Shell waits until the script is done, so it gets a thread of its own while this one reads
    // the list. The thread writes outcome and this one looks at it only after join, so it needs no
    // lock.
    std::thread runs([&] {
        // Three rounds of four runs make twelve. A plain wait returns 0 whatever its children did,
        // so each run saves its own status and output in files, which are checked below.
        outcome = Shell(m_game, "for round in 1 2 3; do for i in 1 2 3 4; do "
                                "(\"$MAPLIST\" > ../run/out$round-$i 2>&1; echo $? > ../run/status$round-$i) & done; wait; done");
        finished = true;
    });
    int reads = 0;
    int wrong = 0;
    while (!finished) {
        // A list that is missing for a moment would read as an empty string, which is neither the
        // old list nor the new one. The replacement must therefore leave no gap in which the file
        // is gone.
        const std::string seen = ReadFile(m_game / "maplistdf.txt");
        ++reads;
        // Every wrong read is counted, but just the first three are reported, each with its size
        // and first 60 bytes, so that a bad run does not flood the output.
        if (seen != kOldList && seen != expected && ++wrong <= 3)
            ADD_FAILURE() << "the reader saw " << seen.size() << " bytes: " << seen.substr(0, 60);
    }
    runs.join();
    // Says only that the script itself ran to its end within the time limit. Whether the program
    // succeeded is in the status files.
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(wrong, 0) << "in " << reads << " reads";
    for (int round = 1; round <= 3; ++round) {
        for (int i = 1; i <= 4; ++i) {
            const std::string run = std::to_string(round) + "-" + std::to_string(i);
            // The newline comes from echo. If a status is wrong, that run's own output is shown
            // with the failure.
            EXPECT_EQ(ReadFile(m_run / ("status" + run)), "0\n") << ReadFile(m_run / ("out" + run));
        }
    }
    EXPECT_EQ(ReadFile(m_game / "maplistdf.txt"), expected);
    EXPECT_FALSE(HoldsATemporaryFile(m_game));
}
#endif

}  // namespace
