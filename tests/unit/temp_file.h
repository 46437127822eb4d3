// Scratch files and folders for the tests.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

// A new empty folder in the system's temporary folder, named after this process so
// that test programs running at the same time never share (or delete) each other's.
inline std::filesystem::path NewTempFolder(const std::string& prefix)
{
#ifdef _WIN32
    const unsigned long process = GetCurrentProcessId();
#else
    const unsigned long process = static_cast<unsigned long>(getpid());
#endif
    static int serial = 0;
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
        (prefix + std::to_string(process) + "-" + std::to_string(serial++));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// Removes a test's folder. A program the test started may still be on its way out
// for a moment after it was seen to end (under Wine its folder stays in use until
// then), so the removal is tried again until it succeeds, for at most half a minute.
inline void RemoveTestFolder(const std::filesystem::path& path)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code error;
    while (std::filesystem::remove_all(path, error), error && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (error)
        throw std::filesystem::filesystem_error("the test's folder stays", path, error);
}

// A file with given bytes, for reading tests; removed when it goes out of scope.
class TempFile {
public:
    explicit TempFile(const std::string& bytes)
    {
        static int serial = 0;
        m_name = "kivo-test-" + std::to_string(serial++) + ".tmp";
        std::FILE* f = std::fopen(m_name.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ~TempFile() { std::remove(m_name.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const char* name() const { return m_name.c_str(); }

private:
    std::string m_name;
};
