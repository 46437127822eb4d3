// Whether a map list still follows the installed maps: kivo-maplist's record
// beside the list, and what each change to a game folder makes of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#endif

#include "common/map_list_contract.h"
#include "maker/list_record.h"
#include "maker/map_list.h"
#include "tests/unit/maker_fixture.h"
#include "tests/unit/zip_maker.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object.
class EnvironmentVariable {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; string
    // constants do.
    EnvironmentVariable(const char* name, const std::string& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        // A std::string built from a null pointer is undefined, so an unset variable leaves m_old
        // empty and is told apart by m_had alone.
        if (m_had)
            m_old = old;
        Set(value);
    }
    ~EnvironmentVariable() { Set(m_had ? m_old : ""); }

private:
    void Set(const std::string& value)
    {
#ifdef _WIN32
        // An empty value removes the variable here, so the destructor's empty string unsets one
        // that did not exist before.
        _putenv_s(m_name, value.c_str());
#else
        // Both conditions count: a variable that was set but empty before is put back as empty,
        // and only one that was absent is removed.
        if (value.empty() && !m_had)
            unsetenv(m_name);
        else
            setenv(m_name, value.c_str(), 1);
#endif
    }
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

// Makes a folder older than it is, by an hour unless told (the C library of Windows cannot set a folder's time).
void MakeOlder(const fs::path& folder, std::chrono::minutes by = std::chrono::hours(1))
{
#ifdef _WIN32
    const HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILETIME time{};
    GetFileTime(handle, nullptr, nullptr, &time);
    ULARGE_INTEGER ticks{};  // in 100 ns
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    ticks.QuadPart -= static_cast<unsigned long long>(by.count()) * 600000000ull;
    time.dwLowDateTime = ticks.LowPart;
    time.dwHighDateTime = ticks.HighPart;
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &time));
    CloseHandle(handle);
#else
    fs::last_write_time(folder, fs::last_write_time(folder) - by);
#endif
}

#ifdef _WIN32
constexpr const char* kHomeVariable = "APPDATA";
const char* const kHomeGame = "Quake3";
#else
constexpr const char* kHomeVariable = "HOME";
const char* const kHomeGame = ".q3a";
#endif

const char* StateName(MapListState state)
{
    switch (state) {
    case MapListState::kUpToDate:
        return "up to date";
    case MapListState::kMadeOutOfDate:
        return "made by kivo-maplist, out of date";
    case MapListState::kMadeUnread:
        return "made by kivo-maplist, an archive unread";
    default:
        return "made by hand, out of date";
    }
}

class MapListRecordTest : public ScratchFolderTest {
protected:
    // The base goes first, since the paths below are built on m_root. Pointing the home variables
    // into the scratch folder keeps the maps of whoever runs the test out of the list.
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        m_home.reset(new EnvironmentVariable(kHomeVariable, (m_root / "home").string()));
#ifndef _WIN32
        m_data.reset(new EnvironmentVariable("XDG_DATA_HOME", (m_root / "data").string()));
#endif
        m_game = m_root / "game";
        m_then = fs::file_time_type::clock::now() - std::chrono::hours(1);
    }
    void TearDown() override
    {
        // The environment is restored before the base tears down, in the reverse order of SetUp.
        // On Windows m_data was never filled, and resetting an empty pointer does nothing.
        m_data.reset();
        m_home.reset();
        ScratchFolderTest::TearDown();
    }

    // Wipes both trees first, so nothing a former case added, renamed or removed reaches the next
    // one.
    void Lay()
    {
        fs::remove_all(m_game);
        fs::remove_all(m_root / "home");
        // An archive in each data folder, a loose map, a .pk3dir and an archive in the
        // per-user folder, all an hour old, as installed maps are.
        Install(m_game / "defrag" / "a.pk3", MakeZip({{"maps/a.bsp"}}));
        Install(m_game / "baseq3" / "b.pk3", MakeZip({{"maps/b.bsp"}}));
        Install(m_game / "defrag" / "maps" / "c.bsp", "bsp");
        Install(m_game / "defrag" / "d.pk3dir" / "maps" / "d.bsp", "bsp");
        Install(m_root / "home" / kHomeGame / "baseq3" / "h.pk3", MakeZip({{"maps/h.bsp"}}));
        Install(m_game / "baseq3" / "q3config.cfg", "seta name player\n");
        // Writing a file into a folder sets the folder's time to now, so the folders are aged only
        // after everything is installed. A later change then moves a folder's time by about an
        // hour, which even a coarse file clock shows.
        for (const char* folder : {"defrag/maps", "defrag/d.pk3dir", "defrag/d.pk3dir/maps", "defrag", "baseq3"})
            MakeOlder(m_game / folder);
        MakeOlder(m_root / "home" / kHomeGame / "baseq3");
    }

    // The time is set after the write, which would otherwise replace it with now. Only the file is
    // aged; its folder still counts as just changed.
    void Install(const fs::path& path, const std::string& bytes)
    {
        WriteFile(path, bytes);
        fs::last_write_time(path, m_then);
    }

    int Make()
    {
        ProgressReport silent;
        std::ostringstream out;
        std::ostringstream problems;
        const int status = MakeMapList(m_game, silent, out, problems);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(problems.str(), "");
        return status;
    }

    std::unique_ptr<EnvironmentVariable> m_home;
    std::unique_ptr<EnvironmentVariable> m_data;
    fs::path m_game;
    fs::file_time_type m_then;
};

}  // namespace

TEST_F(MapListRecordTest, EachChangeToTheInstalledMapsPutsTheListOutOfDate)
{
    const auto handEdit = [](const fs::path& game) { WriteFile(game / kMapListFile, "maps/mine.bsp\n"); };
    // A list written half an hour ago, before what the case installs now.
    const auto writtenEarlier = [](const fs::path& game) {
        fs::last_write_time(game / kMapListFile, fs::file_time_type::clock::now() - std::chrono::minutes(30));
    };
    const auto newArchive = [](const fs::path& game) {
        WriteFile(game / "defrag" / "new.pk3", MakeZip({{"maps/new.bsp"}}));
    };
    const struct {
        const char* what;
        std::function<void(const fs::path& game)> change;
        MapListState state;
    } cases[] = {
        {"nothing changed", [](const fs::path&) {}, MapListState::kUpToDate},
        {"a file that holds no maps", [](const fs::path& g) { WriteFile(g / "defrag" / "qconsole.log", "x"); },
         MapListState::kUpToDate},
        {"a demo", [](const fs::path& g) { WriteFile(g / "defrag" / "demos" / "a[df.vq3]00.01.000(p).dm_68", "x"); },
         MapListState::kUpToDate},
        {"a new archive", newArchive, MapListState::kMadeOutOfDate},
        {"a new archive unpacked with a date older than the list",
         [this](const fs::path& g) { Install(g / "baseq3" / "old.pk3", MakeZip({{"maps/old.bsp"}})); },
         MapListState::kMadeOutOfDate},
        {"an archive removed", [](const fs::path& g) { fs::remove(g / "defrag" / "a.pk3"); },
         MapListState::kMadeOutOfDate},
        {"an archive renamed", [](const fs::path& g) { fs::rename(g / "defrag" / "a.pk3", g / "defrag" / "z.pk3"); },
         MapListState::kMadeOutOfDate},
        // Its folder keeps its time: the archive's own times and size tell.
        {"an archive rewritten in place under its name",
         [this](const fs::path& g) { fs::last_write_time(g / "baseq3" / "b.pk3", m_then + std::chrono::hours(2)); },
         MapListState::kMadeOutOfDate},
        {"a loose map added", [](const fs::path& g) { WriteFile(g / "defrag" / "maps" / "e.bsp", "bsp"); },
         MapListState::kMadeOutOfDate},
        {"a map added to a .pk3dir", [](const fs::path& g) { WriteFile(g / "defrag" / "d.pk3dir" / "maps" / "f.bsp", "bsp"); },
         MapListState::kMadeOutOfDate},
        {"a new .pk3dir", [](const fs::path& g) { WriteFile(g / "baseq3" / "g.pk3dir" / "maps" / "g.bsp", "bsp"); },
         MapListState::kMadeOutOfDate},
        {"a new archive in the per-user folder",
         [this](const fs::path&) { WriteFile(m_root / "home" / kHomeGame / "defrag" / "u.pk3", MakeZip({{"maps/u.bsp"}})); },
         MapListState::kMadeOutOfDate},
        {"the list edited by hand", handEdit, MapListState::kUpToDate},
        {"the list edited by hand, then a new archive",
         [&](const fs::path& g) {
             handEdit(g);
             writtenEarlier(g);
             newArchive(g);
         },
         MapListState::kOwnOutOfDate},
        {"no record, then a new archive",
         [&](const fs::path& g) {
             fs::remove(g / kMapListRecordFile);
             writtenEarlier(g);
             newArchive(g);
         },
         MapListState::kOwnOutOfDate},
        {"no record, nothing newer than the list", [](const fs::path& g) { fs::remove(g / kMapListRecordFile); },
         MapListState::kUpToDate},
        {"a record of another form",
         [&](const fs::path& g) {
             WriteFile(g / kMapListRecordFile, "something else\n" + ReadFile(g / kMapListRecordFile));
             writtenEarlier(g);
             newArchive(g);
         },
         MapListState::kOwnOutOfDate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lay();
        ASSERT_EQ(Make(), 0);
        EXPECT_EQ(ReadFile(m_game / kMapListFile), "maps/a.bsp\nmaps/b.bsp\nmaps/c.bsp\nmaps/d.bsp\nmaps/h.bsp\n");
        EXPECT_TRUE(MapListMadeByMaker(m_game));
        EXPECT_STREQ(StateName(CheckMapList(m_game)), StateName(MapListState::kUpToDate));
        c.change(m_game);
        EXPECT_STREQ(StateName(CheckMapList(m_game)), StateName(c.state));
        // Made again, any list follows the maps once more.
        ASSERT_EQ(Make(), 0);
        EXPECT_STREQ(StateName(CheckMapList(m_game)), StateName(MapListState::kUpToDate));
    }
}

// A pack that changes without its folder's time changing: it is read again, its
// maps come and go with it, also when the first read found it cut short.
TEST_F(MapListRecordTest, AnArchiveGrownOrWrittenOverInPlaceIsReadAgain)
{
    const std::string whole = MakeZip({{"maps/new1.bsp"}, {"maps/new2.bsp"}});
    // Maps of the same length, in an archive of the same size.
    const std::string other = MakeZip({{"maps/oth1.bsp"}, {"maps/oth2.bsp"}});
    ASSERT_EQ(whole.size(), other.size());
    const fs::path pack = m_game / "defrag" / "new.pk3";
    const auto overwrite = [&](const std::string& bytes) {
        const fs::file_time_type time = fs::last_write_time(pack);
        std::ofstream(pack, std::ios::binary | std::ios::in) << bytes;  // in place: the same file
        fs::last_write_time(pack, time);
    };
    const struct {
        const char* what;
        std::string before;  // the pack's bytes when the list is made
        std::function<void()> change;
        const char* maps;  // the new pack's maps in the list made again
        MapListState made = MapListState::kUpToDate;  // the list's state once made
    } cases[] = {
        {"the rest of a pack copied in two halves", whole.substr(0, whole.size() / 2),
         [&] { std::ofstream(pack, std::ios::binary | std::ios::app) << whole.substr(whole.size() / 2); },
         "maps/new1.bsp\nmaps/new2.bsp\n", MapListState::kMadeUnread},
        {"a pack written over in place, with the same size and time", whole, [&] { overwrite(other); },
         "maps/oth1.bsp\nmaps/oth2.bsp\n"},
        {"a pack moved over another of the same size and time", whole,
         [&] {
             WriteFile(m_root / "download.pk3", other);
             fs::last_write_time(m_root / "download.pk3", fs::last_write_time(pack));
             fs::rename(m_root / "download.pk3", pack);
         },
         "maps/oth1.bsp\nmaps/oth2.bsp\n"},
        {"a pack that lost its maps", whole,
         [&] {
             overwrite(MakeZip({{"maps/x.txt_"}, {"maps/y.txt_"}}));
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Lay();
        Install(pack, c.before);
        MakeOlder(m_game / "defrag");
        ProgressReport silent;
        std::ostringstream out, problems;
        MakeMapList(m_game, silent, out, problems);
        MapListCheck kept;
        EXPECT_STREQ(StateName(CheckMapList(m_game, &kept)), StateName(c.made));
        // A game's own file beside it: the folder is listed again, and the finding stands.
        WriteFile(m_game / "defrag" / "qconsole.log", "log\n");
        MakeOlder(m_game / "defrag", std::chrono::minutes(10));
        EXPECT_STREQ(StateName(CheckMapList(m_game, &kept)), StateName(c.made));
        c.change();
        EXPECT_STREQ(StateName(CheckMapList(m_game, &kept)), StateName(MapListState::kMadeOutOfDate));
        ASSERT_EQ(Make(), 0);
        EXPECT_EQ(ReadFile(m_game / kMapListFile),
                  std::string("maps/a.bsp\nmaps/b.bsp\nmaps/c.bsp\nmaps/d.bsp\nmaps/h.bsp\n") + c.maps);
        EXPECT_STREQ(StateName(CheckMapList(m_game, &kept)), StateName(MapListState::kUpToDate));
    }
}

// The game writes its configuration, its log, demos and screenshots into its data
// folders: no list is out of date for them, and once that is found the folders are
// not listed again.
TEST_F(MapListRecordTest, TheGamesOwnFilesLeaveTheListUpToDateAndAreLookedAtOnce)
{
    for (const bool byHand : {false, true}) {
        SCOPED_TRACE(byHand ? "a list made by hand" : "a list kivo-maplist made");
        Lay();
        ASSERT_EQ(Make(), 0);
        if (byHand) {
            fs::remove(m_game / kMapListRecordFile);
            fs::last_write_time(m_game / kMapListFile, fs::file_time_type::clock::now() - std::chrono::minutes(30));
        }
        MapListCheck kept;
        EXPECT_STREQ(StateName(CheckMapList(m_game, &kept)), StateName(MapListState::kUpToDate));
        const int findings = kept.findings;
        for (const char* data : {"defrag", "baseq3"}) {
            WriteFile(m_game / data / "q3config.cfg", "seta name player\n");
            WriteFile(m_game / data / "qconsole.log", "log\n");
            WriteFile(m_game / data / "demos" / "run[df.vq3]00.01.000(p).dm_68", "demo");
            WriteFile(m_game / data / "screenshots" / "shot0001.jpg", "jpg");
            // Written ten minutes ago, after the list: the folders' times settled, and newer than the list.
            MakeOlder(m_game / data, std::chrono::minutes(10));
        }
        EXPECT_STREQ(StateName(CheckMapList(m_game, &kept)), StateName(MapListState::kUpToDate));
        EXPECT_EQ(kept.findings, findings + 1);
        EXPECT_STREQ(StateName(CheckMapList(m_game, &kept)), StateName(MapListState::kUpToDate));
        EXPECT_EQ(kept.findings, findings + 1);
        // A map that comes after that is still seen.
        WriteFile(m_game / "defrag" / "new.pk3", MakeZip({{"maps/new.bsp"}}));
        EXPECT_STREQ(StateName(CheckMapList(m_game, &kept)),
                     StateName(byHand ? MapListState::kOwnOutOfDate : MapListState::kMadeOutOfDate));
    }
}

// kivo-maplist stopped after it wrote the record and before the list was in place:
// the old list is still known as kivo-maplist's, behind the maps, and made again.
TEST_F(MapListRecordTest, AListWhoseNewRecordCameFirstIsStillKivoMaplistsAndMadeAgain)
{
    Lay();
    ASSERT_EQ(Make(), 0);
    const std::string oldList = ReadFile(m_game / kMapListFile);
    WriteFile(m_game / "defrag" / "new.pk3", MakeZip({{"maps/new.bsp"}}));
    // What the run writes first: the record of the new list, naming the one it replaces.
    std::ostringstream unheard;
    MapCollector maps(unheard);
    const GameSources found = FindGameSources(m_game, maps);
    for (const MapSource& source : found.sources)
        maps.Read(source);
    std::string error;
    ASSERT_TRUE(WriteMapList(m_game / kMapListRecordFile,
                             MapListRecord(MapListText(maps.List()), found, MadeListLine(m_game)), error))
        << error;
    EXPECT_EQ(ReadFile(m_game / kMapListFile), oldList);
    EXPECT_TRUE(MapListMadeByMaker(m_game));
    EXPECT_STREQ(StateName(CheckMapList(m_game)), StateName(MapListState::kMadeOutOfDate));
    ASSERT_EQ(Make(), 0);
    EXPECT_EQ(ReadFile(m_game / kMapListFile),
              "maps/a.bsp\nmaps/b.bsp\nmaps/c.bsp\nmaps/d.bsp\nmaps/h.bsp\nmaps/new.bsp\n");
    EXPECT_EQ(ReadFile(m_game / kMapListRecordFile).find("\nprevious "), std::string::npos);
    EXPECT_STREQ(StateName(CheckMapList(m_game)), StateName(MapListState::kUpToDate));
}

// What a run stopped halfway left is removed by the next; a running one's stays.
TEST_F(MapListRecordTest, TheNextRunRemovesWhatAStoppedOneLeft)
{
    Lay();
    const std::string gone = "99999999";  // no process has this id
    const std::vector<std::string> left = {std::string(kMapListFile) + "." + gone + "-0.tmp",
                                           std::string(kMapListRecordFile) + "." + gone + "-0.tmp",
                                           std::string(kMapListBackupFile) + "." + gone + "-3.tmp"};
    for (const std::string& name : left)
        WriteFile(m_game / name, "half");
    const std::string running = std::string(kMapListRecordFile) + "." + std::to_string(ProcessId()) + "-7.tmp";
    const std::string others = std::string(kMapListFile) + "." + gone + "-0.tmp.mine";
    WriteFile(m_game / running, "busy");
    WriteFile(m_game / others, "mine");
    ASSERT_EQ(Make(), 0);
    for (const std::string& name : left)
        EXPECT_FALSE(fs::exists(m_game / name)) << name;
    EXPECT_EQ(ReadFile(m_game / running), "busy");
    EXPECT_EQ(ReadFile(m_game / others), "mine");
}

// A list marked read-only is the player's: never replaced, never unmarked, never taken
// for kivo-maplist's, and behind the maps as a list made by hand is.
TEST_F(MapListRecordTest, AReadOnlyListIsThePlayersAndLeftAsItIs)
{
    Lay();
    ASSERT_EQ(Make(), 0);
    const std::string list = ReadFile(m_game / kMapListFile);
    fs::permissions(m_game / kMapListFile, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    ASSERT_TRUE(MapListReadOnly(m_game));
    EXPECT_FALSE(MapListMadeByMaker(m_game));
    fs::last_write_time(m_game / kMapListFile, fs::file_time_type::clock::now() - std::chrono::minutes(30));
    WriteFile(m_game / "defrag" / "new.pk3", MakeZip({{"maps/new.bsp"}}));
    EXPECT_STREQ(StateName(CheckMapList(m_game)), StateName(MapListState::kOwnOutOfDate));
    ProgressReport silent;
    std::ostringstream out, problems;
    EXPECT_EQ(MakeMapList(m_game, silent, out, problems), 1);
    EXPECT_NE(problems.str().find("read-only"), std::string::npos) << problems.str();
    EXPECT_EQ(ReadFile(m_game / kMapListFile), list);
    EXPECT_TRUE(MapListReadOnly(m_game));
}
