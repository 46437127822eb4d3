// A game folder as the working directory and a second folder on the search path, for
// the tests of the game's start, the processes and Kivo's command line; and Kivo
// started there.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "tests/own_home.h"
#include "tests/unit/temp_file.h"

inline void RestoreVariable(const char* name, const std::pair<bool, std::string>& was)
{
#ifdef _WIN32
    _putenv_s(name, was.second.c_str());  // an empty value removes it
#else
    if (was.first)
        setenv(name, was.second.c_str(), 1);
    else
        unsetenv(name);
#endif
}

inline void SetSearchPath(const std::string& value) { SetVariable("PATH", value); }

// m_root/game is the working directory, m_root/bin the whole search path.
class GameFoldersTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = NewTempFolder("kivo-launch-");
        std::filesystem::create_directories(m_root / "game");
        std::filesystem::create_directories(m_root / "bin");
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_root / "game");
        const char* path = std::getenv("PATH");
        m_path = path != nullptr ? path : "";
        SetSearchPath((m_root / "bin").string());
        for (const char* name : kChanged) {
            const char* value = std::getenv(name);
            m_variables.emplace_back(value != nullptr, value != nullptr ? value : "");
        }
    }
    void TearDown() override
    {
        for (size_t i = 0; i < std::size(kChanged); ++i)
            RestoreVariable(kChanged[i], m_variables[i]);
        SetSearchPath(m_path);
        std::filesystem::current_path(m_previous);
        RemoveTestFolder(m_root);
    }

    // The variables tests set, given back as they were (or unset).
    static constexpr const char* kChanged[] = {"HOME", "APPDATA", "KIVO_GAME_FOLDER", "KIVO_GAME"};
    std::filesystem::path m_root;
    std::filesystem::path m_previous;
    std::string m_path;
    std::vector<std::pair<bool, std::string>> m_variables;  // set, and the value
};

// Kivo started in the game folder: its command line followed, its options.
class StartedKivoTest : public GameFoldersTest {
protected:
    void SetUp() override
    {
        GameFoldersTest::SetUp();
        m_options.gameFolder = m_root / "game";
    }

    // Kivo's command line with `args` after its name, followed as at a start, into
    // options of its own; what it said goes to m_said.
    int FollowArguments(const std::vector<std::string>& args)
    {
        m_said.clear();
        m_options = Options();
        std::vector<char*> argv{const_cast<char*>("kivo")};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        return FollowCommandLine(
            static_cast<int>(argv.size()), argv.data(), [this](bool, const std::string& text) { m_said += text; },
            m_options);
    }

    Options m_options;
    std::string m_said;
};
