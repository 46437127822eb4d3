// Where `kivo --next` meets the Kivo it asks on Linux: one name for each display however
// DISPLAY spells it, and a folder of this user's alone, whatever another user left where
// Kivo looks.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "desktop/next_pick/socket_place.h"
#include "tests/unit/temp_file.h"

namespace {

namespace fs = std::filesystem;
using kivo_desktop::DisplayKey;
using kivo_desktop::FindSocketPlace;
using kivo_desktop::SocketPlace;

// Spellings are equal here when they reach the same display server: the screen after the dot and
// leading zeros drop out, and a host name's case does not count. A protocol that means the network
// matters even without a host, so "tcp/:2" is "localhost:2" and not ":2". In "::1:2" the last
// colon divides host from number. A malformed number or screen, as in ":2.", gives an empty key
// and not a shortened one.
TEST(DisplayKey, EachSpellingOfADisplayGivesItsOneName)
{
    const struct {
        const char* display;
        const char* key;
    } cases[] = {
        // The local display 2, however it is written.
        {":2", ":2"},
        {":2.0", ":2"},
        {":2.1", ":2"},
        {"unix:2", ":2"},
        {"unix:2.0", ":2"},
        {"unix/:2", ":2"},
        {"local/:2", ":2"},
        {":02", ":2"},
        // Another local display.
        {":3", ":3"},
        // A display through the network, also this machine's: ssh's forwarded display
        // from another machine is "localhost:10".
        {"localhost:2", "localhost:2"},
        {"localhost:2.0", "localhost:2"},
        {"tcp/localhost:2", "localhost:2"},
        {"tcp/:2", "localhost:2"},
        {"LocalHost:10.0", "localhost:10"},
        {"gamebox:2", "gamebox:2"},
        {"gamebox.lan:2.0", "gamebox.lan:2"},
        {"inet/gamebox:2", "gamebox:2"},
        {"::1:2", "::1:2"},
        // No display at all.
        {"", ""},
        {"2", ""},
        {":", ""},
        {":x", ""},
        {":2.", ""},
        {":2.x", ""},
        {"unix:", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayKey(c.display), c.key) << '"' << c.display << '"';
}

// Returns a copy, since a later setenv or unsetenv may invalidate what getenv points to. An unset
// variable gives nullopt, which keeps it apart from one set to an empty text.
std::optional<std::string> Own(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}
// Filled during static initialisation, before any SetUp replaces these variables, so it holds what
// the process was started with.
const std::pair<const char*, std::optional<std::string>> kOwn[] = {{"DISPLAY", Own("DISPLAY")},
                                                                   {"XDG_RUNTIME_DIR", Own("XDG_RUNTIME_DIR")},
                                                                   {"TMPDIR", Own("TMPDIR")},
                                                                   {"HOME", Own("HOME")}};

// The environment Kivo reads for the socket's place, its own for each test: a display,
// and a runtime folder, a temporary folder and a home of the test's.
class SocketPlaceTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // Made while TMPDIR is still the process's own; the test's TMPDIR lies inside this folder
        // and is set further down.
        root = NewTempFolder("kivo-socket-place-");
        runtime = root / "runtime";
        tmp = root / "tmp";
        home = root / "home";
        for (const fs::path& folder : {runtime, tmp, home}) {
            fs::create_directory(folder);
            // The mode a folder is created with is cut by the umask or left at 0755 by a common
            // one, which the search refuses; setting it here makes each folder the user's alone
            // whatever the umask.
            chmod(folder.c_str(), 0700);
        }
        // Spelled the long way on purpose: the expected socket name ends in ":5", so each test
        // also shows that the display is reduced to its key first.
        setenv("DISPLAY", "unix:5.0", 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("TMPDIR", tmp.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        fs::remove_all(root);
        // The process's own, for the next test's temporary folder.
        for (const auto& [name, value] : kOwn) {
            // A variable that was not set has to be removed again; setting it to an empty text
            // would leave the process with a different environment.
            if (value.has_value())
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }

    std::string TmpFolder() const { return (tmp / ("kivo-" + std::to_string(getuid()))).string(); }
    std::string HomeFolder() const
    {
        // One byte is held back and the array starts as zeros, so the name ends in a zero even if
        // gethostname cuts it short.
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        return (home / ".cache" / (std::string("kivo-") + host)).string();
    }
    // The permission bits as decimal text, so 0700 reads "448". lstat does not follow a link, and
    // a path that is not there gives "0" because the struct starts zeroed.
    static std::string Mode(const std::string& path)
    {
        struct stat st {};
        lstat(path.c_str(), &st);
        return std::to_string(st.st_mode & 0777);
    }

    // Public because the spoiling lambdas reach them through a SocketPlaceTest reference, which
    // the test classes derived from it could not do with protected members.
    fs::path root, runtime, tmp, home;
};

TEST_F(SocketPlaceTest, TheRuntimeFolderWhenItIsTheUsersAlone)
{
    // With true the search may make a missing folder, with false it makes none.
    const SocketPlace place = FindSocketPlace(true);
    EXPECT_EQ(place.path, (runtime / "kivo-next-:5").string());
    EXPECT_TRUE(place.refused.empty());
    EXPECT_FALSE(fs::exists(TmpFolder())) << "nothing made where Kivo need not look";
    EXPECT_FALSE(fs::exists(home / ".cache"));
    // The asking side finds the same place.
    EXPECT_EQ(FindSocketPlace(false).path, place.path);
}

// The places are tried in the order runtime folder, temporary folder, home. Each case spoils the
// first one tried and expects its reason at the front of `refused` and the socket in the next one.
TEST_F(SocketPlaceTest, AFolderOthersMayUseOrThatIsALinkIsPassedOverWithTheReason)
{
    const struct {
        const char* what;
        void (*spoil)(const SocketPlaceTest&);
        const char* refused;  // why the runtime folder is passed over, or the temporary folder's when
        bool inHome;          // the place is the home's folder, else the temporary folder's
    } cases[] = {
        {"a runtime folder everyone may write in", [](const SocketPlaceTest& t) { chmod(t.runtime.c_str(), 0777); },
         "others may use it (mode 0777)", false},
        {"a runtime folder others may enter", [](const SocketPlaceTest& t) { chmod(t.runtime.c_str(), 0711); },
         "others may use it (mode 0711)", false},
        {"a runtime folder that is a link to a folder of the user's alone",
         [](const SocketPlaceTest& t) {
             // The renamed folder keeps its mode 0700 and its owner, so the link itself is all
             // that is left to object to.
             fs::rename(t.runtime, t.root / "elsewhere");
             fs::create_directory_symlink(t.root / "elsewhere", t.runtime);
         },
         "it is a symbolic link", false},
        {"a runtime folder that is not there", [](const SocketPlaceTest& t) { fs::remove(t.runtime); },
         "No such file or directory", false},
        {"a runtime folder that is a file",
         [](const SocketPlaceTest& t) {
             fs::remove(t.runtime);
             std::ofstream(t.runtime).put('x');
         },
         "it is not a folder", false},
        {"a file at the socket's name in the runtime folder",
         [](const SocketPlaceTest& t) { std::ofstream(t.runtime / "kivo-next-:5").put('x'); },
         "it holds kivo-next-:5, which is not a socket of this user's", false},
        {"the temporary folder's taken first, a link to the runtime folder",
         [](const SocketPlaceTest& t) {
             // Without a runtime folder the temporary folder's is the first candidate, so its
             // reason comes first and the home's folder is next.
             unsetenv("XDG_RUNTIME_DIR");
             fs::create_directory_symlink(t.runtime, t.TmpFolder());
         },
         "it is a symbolic link", true},
        {"the temporary folder's taken first, open to all",
         [](const SocketPlaceTest& t) {
             unsetenv("XDG_RUNTIME_DIR");
             fs::create_directory(t.TmpFolder());
             chmod(t.TmpFolder().c_str(), 0777);
         },
         "others may use it (mode 0777)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's own SetUp has already run; every case starts again from fresh folders and
        // variables, as the one before may have renamed, removed or unset them. The last case's
        // folders are left to the fixture's TearDown.
        TearDown();
        SetUp();
        c.spoil(*this);
        const SocketPlace place = FindSocketPlace(true);
        ASSERT_FALSE(place.refused.empty());
        const std::string named = c.inHome ? TmpFolder() : "$XDG_RUNTIME_DIR (" + runtime.string() + ")";
        EXPECT_EQ(place.refused.front(), "--next does not use " + named + ": " + c.refused);
        const std::string folder = c.inHome ? HomeFolder() : TmpFolder();
        EXPECT_EQ(place.path, folder + "/kivo-next-:5");
        EXPECT_EQ(Mode(folder), "448") << "made 0700";  // 0700
        // Asked after the call that may make folders, since this one finds the folder only because
        // it is there by now.
        EXPECT_EQ(FindSocketPlace(false).path, place.path) << "the asking side looks there too";
    }
}

TEST_F(SocketPlaceTest, AnotherUsersFolderIsPassedOver)
{
    // Root can still enter and write in the folder after the chown, so the refusal must come from
    // comparing owners and not from a failed access.
    if (getuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    chown(runtime.c_str(), 65534, 65534);
    const SocketPlace place = FindSocketPlace(true);
    ASSERT_FALSE(place.refused.empty());
    EXPECT_EQ(place.refused.front(), "--next does not use $XDG_RUNTIME_DIR (" + runtime.string() +
                                         "): it belongs to another user (uid 65534)");
    EXPECT_EQ(place.path, TmpFolder() + "/kivo-next-:5");
}

TEST_F(SocketPlaceTest, ASocketOfTheUsersIsNoReasonToPassTheFolderOver)
{
    const std::string path = (runtime / "kivo-next-:5").string();
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // copy writes no closing zero; the zeroed address supplies it.
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Closing the descriptor does not remove the name bind made in the folder, so a socket nobody
    // listens on stays there.
    close(fd);  // left behind, as by a Kivo that was killed
    const SocketPlace place = FindSocketPlace(false);
    EXPECT_EQ(place.path, path);
    EXPECT_TRUE(place.refused.empty());
}

TEST_F(SocketPlaceTest, NoPlaceSaysWhy)
{
    const struct {
        const char* what;
        const char* display;
        bool make;
        // Null where the text holds this run's folders and is put together in the loop.
        const char* why;
    } cases[] = {
        {"no display", "", true, "DISPLAY is not set, so no display says which Kivo to ask"},
        {"no display in DISPLAY", "gamebox", true, "DISPLAY (gamebox) names no display"},
        {"no folder the user's alone", ":5", true, nullptr},
        {"the asking side makes no folder", ":5", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("DISPLAY", c.display, 1);
        // Others may enter a folder of mode 0755, which is enough for it to be refused.
        chmod(runtime.c_str(), 0755);
        // The temporary folder's and the home's are taken by a link.
        fs::remove_all(TmpFolder());
        // Making a link fails where the name is taken, hence the removal before it. remove_all
        // deletes a link and not what it points to, so the runtime folder outlives the links of
        // the previous case.
        fs::create_directory_symlink(runtime, TmpFolder());
        fs::create_directories(home / ".cache");
        fs::remove_all(HomeFolder());
        fs::create_directory_symlink(runtime, HomeFolder());
        const SocketPlace place = FindSocketPlace(c.make);
        EXPECT_EQ(place.path, "");
        if (c.why != nullptr) {
            EXPECT_EQ(place.why, c.why);
        } else {
            // All three candidates are named in the order they are tried, and `refused` holds one
            // reason for each. The result is the same whether or not folders may be made, because
            // a link in the way is not replaced.
            EXPECT_EQ(place.why, "none of $XDG_RUNTIME_DIR (" + runtime.string() + "), " + TmpFolder() + ", " +
                                     HomeFolder() + " is a folder of this user's alone");
            EXPECT_EQ(place.refused.size(), 3u);
        }
    }
}

}  // namespace
