// A scratch folder for kivo-maplist's tests, removed afterwards, with small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/file.h"
#include "maker/system.h"

// Missing parent folders are made first, so a test can name a nested path such as
// defrag/maps/c.bsp straight away. An existing file is replaced whole, and binary mode keeps zip
// bytes and line ends unchanged.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ScratchFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Counts the tests within one process, while the process id keeps test programs running at
        // once apart.
        static int serial = 0;
        m_root = std::filesystem::temp_directory_path() /
                 ("kivo-maker-" + std::to_string(ProcessId()) + "-" + std::to_string(serial++));
        // Process ids come round again, so a folder of the same name may remain from a run that
        // was killed.
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
    }
    void TearDown() override
    {
        // The error code overloads keep a failed cleanup from throwing.
        std::error_code ignored;
        // Permissions a test took away are given back, so that all of it can go.
        for (auto it = std::filesystem::recursive_directory_iterator(m_root, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow,
                                         ignored);
        std::filesystem::remove_all(m_root, ignored);
    }
    std::filesystem::path m_root;
};

// A game folder at `game` whose baseq3/ holds OpenArena's archives (Debian's
// openarena-data): linked on Linux, copied under Wine. False when they are not installed.
inline bool MakeOpenArenaGame(const std::filesystem::path& game)
{
#ifdef _WIN32
    const std::filesystem::path data = "Z:/usr/share/games/openarena/baseoa";
#else
    const std::filesystem::path data = "/usr/share/games/openarena/baseoa";
#endif
    std::error_code ec;
    if (!std::filesystem::is_regular_file(data / "pak1-maps.pk3", ec))
        return false;
    std::filesystem::create_directories(game / "baseq3");
    for (const std::filesystem::directory_entry& pk3 : std::filesystem::directory_iterator(data)) {
#ifdef _WIN32
        std::filesystem::copy_file(pk3.path(), game / "baseq3" / pk3.path().filename());
#else
        std::filesystem::create_symlink(pk3.path(), game / "baseq3" / pk3.path().filename());
#endif
    }
    return true;
}
