// A home of its own for each GoogleTest program from its start, and a new one for each
// test in it, removed when the test ends (tests/own_home.h). Linked into every test
// program, it takes effect before main: the platform a program sets up before its tests
// (fonts, the settings' folder) is already in the program's own home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "tests/own_home.h"
#include "tests/unit/temp_file.h"

namespace fs = std::filesystem;

namespace {

// Points the user's folders at `home`, made with them: on Windows the profile and its
// AppData, elsewhere the home and the XDG base folders, the runtime folder for the user
// alone as the system makes it.
void MoveInto(const fs::path& home)
{
#ifdef _WIN32
    const struct {
        const char* variable;
        fs::path folder;
    } folders[] = {{"USERPROFILE", home},
                   {"APPDATA", home / "AppData" / "Roaming"},
                   {"LOCALAPPDATA", home / "AppData" / "Local"}};
#else
    const struct {
        const char* variable;
        fs::path folder;
    } folders[] = {{"HOME", home},
                   {"XDG_CONFIG_HOME", home / ".config"},
                   {"XDG_DATA_HOME", home / ".local" / "share"},
                   {"XDG_CACHE_HOME", home / ".cache"},
                   {"XDG_STATE_HOME", home / ".local" / "state"},
                   {"XDG_RUNTIME_DIR", home / ".runtime"}};
#endif
    for (const auto& f : folders) {
        fs::create_directories(f.folder);
        SetVariable(f.variable, f.folder.string());
    }
#ifndef _WIN32
    fs::permissions(home / ".runtime", fs::perms::owner_all);
    // No session bus but one a test starts: the user's desktop would see the test's Kivos.
    SetVariable("DBUS_SESSION_BUS_ADDRESS", "");
#endif
}

// Removed with whatever a test left in it, also a folder it made read-only.
void Remove(const fs::path& home)
{
    std::error_code ignored;
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto entry = fs::recursive_directory_iterator(home, fs::directory_options::skip_permission_denied, ignored);
         entry != fs::recursive_directory_iterator(); entry.increment(ignored)) {
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored))
            fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(home, ignored);
}

#ifndef _WIN32
// The search path without the folders in the user's home (~/.local/bin, ~/bin), whose
// programs are the user's own: an engine there would be the game a test's Kivo starts.
void LeaveHomeOffPath()
{
    const char* home = std::getenv("HOME");
    const char* path = std::getenv("PATH");
    if (home == nullptr || *home == '\0' || std::string(home) == "/" || path == nullptr)
        return;
    const std::string inHome = std::string(home) + "/";
    std::string kept;
    std::istringstream entries(path);
    for (std::string entry; std::getline(entries, entry, ':');) {
        if (entry != home && entry.compare(0, inHome.size(), inHome) != 0)
            kept += (kept.empty() ? "" : ":") + entry;
    }
    SetVariable("PATH", kept);
}
#endif

class OwnHomes : public testing::EmptyTestEventListener {
public:
    OwnHomes() : m_program(NewTempFolder("kivo-home-"))
    {
#ifndef _WIN32
        LeaveHomeOffPath();
#endif
        MoveInto(m_program);
    }

private:
    // Before the test's fixture is made, after it is gone.
    void OnTestStart(const testing::TestInfo&) override
    {
        m_test = NewTempFolder("kivo-home-");
        MoveInto(m_test);
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        MoveInto(m_program);
        Remove(m_test);
    }
    void OnTestProgramEnd(const testing::UnitTest&) override { Remove(m_program); }

    fs::path m_program;
    fs::path m_test;
};

const bool g_ownHomes = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new OwnHomes);
    return true;
}();

}  // namespace
