// The choices that stay: nothing is written before one is made, what is remembered is
// read back at the next start under the command line's options, and on Linux a settings
// file that cannot be read or is damaged counts as nothing remembered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/tell_player.h"
#include "settings/settings.h"
#include "tests/unit/temp_file.h"

#ifdef _WIN32
#include "framework/afxwin.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// The application these tests are, with a profile of their own: a player's Kivo key is never touched.
CWinApp g_app("settings_tests");
constexpr char kSectionPath[] = "Software\\Kivo settings tests\\Settings";

// The user's store of choices, made empty for each test and removed after it.
class Store : public testing::Test {
protected:
    void SetUp() override
    {
        g_app.m_strProfileName = "Kivo settings tests";
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kivo settings tests");
    }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kivo settings tests"); }
    // Whether the profile's key is there at all.
    static bool Written()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kivo settings tests", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
};
#else
// A user of the tests' own: $XDG_CONFIG_HOME in a new folder, HOME in another.
class Store : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = NewTempFolder("kivo-settings-");
        fs::create_directories(m_root / "home");
        setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        setenv("HOME", (m_root / "home").c_str(), 1);
        file = m_root / "config" / "kivo" / "settings";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(m_root / "config" / "kivo", fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_root, ignored);
    }
    bool Written() const { return fs::exists(m_root / "config") || fs::exists(m_root / "home" / ".config"); }
    void WriteFile(const std::string& bytes) const
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    std::string ReadFile() const
    {
        std::ostringstream bytes;
        bytes << std::ifstream(file, std::ios::binary).rdbuf();
        return bytes.str();
    }

    fs::path m_root;
    fs::path file;
};
#endif

TEST_F(Store, NothingChosenWritesNothingAndRemembersNothing)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(Settings::Load().Flag(kNewMapsOnlySetting), std::nullopt);
    Options options;
    AddRememberedChoices(options);
    EXPECT_FALSE(options.newMapsOnly);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(Written());
}

TEST_F(Store, AChoiceIsReadBackAtTheNextStartUnderTheCommandLine)
{
    // Each choice as the window menu left it, with and without --new-maps-only.
    const struct {
        bool remembered;
        bool option;
        bool starts;
    } cases[] = {{true, false, true}, {false, false, false}, {false, true, true}, {true, true, true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(RememberFlag(kNewMapsOnlySetting, c.remembered));
        EXPECT_EQ(Settings::Load().Flag(kNewMapsOnlySetting), c.remembered);
        Options options;
        options.newMapsOnly = c.option;
        AddRememberedChoices(options);
        EXPECT_EQ(options.newMapsOnly, c.starts) << "remembered " << c.remembered << ", option " << c.option;
    }
}

// The pick filters: two flags and a style, each under its option; a style Kivo does
// not offer is no choice.
TEST_F(Store, TheFiltersAreReadBackUnderTheCommandLine)
{
    const struct {
        bool defragOnly, forPhysics;
        std::string style;        // remembered
        std::string optionStyle;  // --style
        std::string starts;       // the style Kivo starts with
    } cases[] = {
        {true, false, "run", "", "run"},
        {false, true, "", "", ""},
        {true, true, "accuracy", "level", "level"},
        {false, false, "ctf", "", ""},
        {false, false, "training", "", "training"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        ASSERT_TRUE(RememberFlag(kDefragOnlySetting, c.defragOnly));
        ASSERT_TRUE(RememberFlag(kForPhysicsSetting, c.forPhysics));
        ASSERT_TRUE(RememberValue(kStyleSetting, c.style));
        EXPECT_EQ(Settings::Load().Value(kStyleSetting), c.style);
        Options options;
        options.style = c.optionStyle;
        AddRememberedChoices(options);
        EXPECT_EQ(options.defragOnly, c.defragOnly);
        EXPECT_EQ(options.forPhysics, c.forPhysics);
        EXPECT_EQ(options.style, c.starts);
        // --defrag-only and --for-physics turn theirs on whatever was remembered.
        options = Options();
        options.defragOnly = options.forPhysics = true;
        AddRememberedChoices(options);
        EXPECT_TRUE(options.defragOnly && options.forPhysics);
    }
    EXPECT_EQ(Settings::Load().Flag(kNewMapsOnlySetting), std::nullopt);  // the others stay unmade
    EXPECT_EQ(Settings::Load().Value("Never"), std::nullopt);
}

#ifdef _WIN32
TEST_F(Store, TheChoiceIsAValueOfTheProfilesKey)
{
    ASSERT_TRUE(RememberFlag(kNewMapsOnlySetting, true));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kSectionPath, 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(key, kNewMapsOnlySetting, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 1u);

    // A value of another kind or number than Kivo writes is no choice.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSectionPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, kNewMapsOnlySetting, 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    EXPECT_EQ(Settings::Load().Flag(kNewMapsOnlySetting), std::nullopt);
    value = 7;
    RegSetValueExA(key, kNewMapsOnlySetting, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    EXPECT_EQ(Settings::Load().Flag(kNewMapsOnlySetting), std::nullopt);
    RegCloseKey(key);
}
#else
TEST_F(Store, TheFileIsInTheUsersConfigurationFolderAndKeepsOtherNames)
{
    ASSERT_TRUE(RememberFlag(kNewMapsOnlySetting, true));
    EXPECT_EQ(ReadFile(), "# The choices made in Kivo's window menu; Kivo writes this file.\nNewMapsOnly=1\n");
    // A name a later Kivo wrote stays when this one writes.
    WriteFile("Later=some value\nNewMapsOnly=1\n");
    ASSERT_TRUE(RememberFlag(kNewMapsOnlySetting, false));
    EXPECT_NE(ReadFile().find("\nLater=some value\n"), std::string::npos) << ReadFile();
    EXPECT_NE(ReadFile().find("\nNewMapsOnly=0\n"), std::string::npos) << ReadFile();

    // Without XDG_CONFIG_HOME, or with a relative one, the file is in ~/.config.
    for (const char* config : {"", "relative/config"}) {
        setenv("XDG_CONFIG_HOME", config, 1);
        ASSERT_TRUE(RememberFlag(kNewMapsOnlySetting, true));
        EXPECT_TRUE(fs::is_regular_file(m_root / "home" / ".config" / "kivo" / "settings")) << config;
        EXPECT_FALSE(fs::exists("relative"));
        fs::remove_all(m_root / "home" / ".config");
    }
}

TEST_F(Store, ADamagedFileIsIgnoredWithOneLine)
{
    const std::string damaged[] = {"NewMapsOnly\n", "NewMapsOnly=1\n=1\n", std::string("NewMapsOnly=1\0\n", 15),
                                   std::string(64 * 1024 + 1, '#')};
    for (const std::string& bytes : damaged) {
        WriteFile(bytes);
        testing::internal::CaptureStderr();
        Options options;
        AddRememberedChoices(options);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(options.newMapsOnly);
        EXPECT_EQ(said.rfind(ProgramName() + ": ignoring the settings in " + file.string() + ": ", 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // Kivo's next choice replaces it whole.
        ASSERT_TRUE(RememberFlag(kNewMapsOnlySetting, true));
        EXPECT_EQ(Settings::Load().Flag(kNewMapsOnlySetting), true);
    }
    // Lines it does not know and values that are no flag are no damage.
    WriteFile("\n# a note\nOther=x=y\nNewMapsOnly=yes");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Settings::Load().Flag(kNewMapsOnlySetting), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Store, AFolderInThePlaceOfTheFileIsSaidAndStays)
{
    fs::create_directories(file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Settings::Load().Flag(kNewMapsOnlySetting), std::nullopt);
    EXPECT_FALSE(RememberFlag(kNewMapsOnlySetting, true));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind(ProgramName() + ": ignoring the settings in " + file.string() + ": ", 0), 0u) << said;
    EXPECT_NE(said.find("cannot remember NewMapsOnly in " + file.string() + ": "), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
        << "a new file was left beside it";
}

TEST_F(Store, AReadOnlyFileIsReadAndReplacedAndAFolderThatTakesNoFileIsSaid)
{
    WriteFile("NewMapsOnly=1\n");
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_EQ(Settings::Load().Flag(kNewMapsOnlySetting), true);
    // Replaced, not written into: the file's own permissions do not stand in the way.
    ASSERT_TRUE(RememberFlag(kNewMapsOnlySetting, false));
    EXPECT_EQ(Settings::Load().Flag(kNewMapsOnlySetting), false);

    // A configuration path through a file: no folder can be made there.
    setenv("XDG_CONFIG_HOME", file.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RememberFlag(kNewMapsOnlySetting, true));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        said.rfind(ProgramName() + ": cannot remember NewMapsOnly in " + (file / "kivo" / "settings").string() + ": ",
                   0),
        0u)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST_F(Store, TwoKivosWritingAtOnceLeaveTheFileWhole)
{
    ASSERT_TRUE(RememberFlag(kNewMapsOnlySetting, false));
    // Another Kivo turns it on and off as fast as it can while this one does the same and
    // reads; what either says on standard error is caught.
    testing::internal::CaptureStderr();
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        for (int i = 0; i < 400; ++i)
            RememberFlag(kNewMapsOnlySetting, i % 2 == 0);
        _exit(0);
    }
    int whole = 0;
    for (int i = 0; i < 400; ++i) {
        RememberFlag(kNewMapsOnlySetting, i % 2 != 0);
        if (Settings::Load().Flag(kNewMapsOnlySetting).has_value())
            ++whole;
    }
    int status = 0;
    waitpid(other, &status, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(whole, 400);
    EXPECT_TRUE(WIFEXITED(status));
    // No new file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}
#endif

}  // namespace
