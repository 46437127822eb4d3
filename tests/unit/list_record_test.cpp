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
    EnvironmentVariable(const char* name, const std::string& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        Set(value);
    }
    ~EnvironmentVariable() { Set(m_had ? m_old : ""); }

private:
    void Set(const std::string& value)
    {
#ifdef _WIN32
        _putenv_s(m_name, value.c_str());
#else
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

// Makes a folder an hour older than it is (the C library of Windows cannot set a folder's time).
void MakeOlder(const fs::path& folder)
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
    ticks.QuadPart -= 36000000000ull;
    time.dwLowDateTime = ticks.LowPart;
    time.dwHighDateTime = ticks.HighPart;
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &time));
    CloseHandle(handle);
#else
    fs::last_write_time(folder, fs::last_write_time(folder) - std::chrono::hours(1));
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
    default:
        return "made by hand, out of date";
    }
}

class MapListRecordTest : public ScratchFolderTest {
protected:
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
        m_data.reset();
        m_home.reset();
        ScratchFolderTest::TearDown();
    }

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
        for (const char* folder : {"defrag/maps", "defrag/d.pk3dir", "defrag/d.pk3dir/maps", "defrag", "baseq3"})
            MakeOlder(m_game / folder);
        MakeOlder(m_root / "home" / kHomeGame / "baseq3");
    }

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
