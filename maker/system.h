// What kivo-maplist needs of the operating system beyond the C++ library:
// files opened so that nothing blocks, follows a link or replaces another
// file by surprise, and the game's per-user folders. One file per system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// An open file of the operating system, closed when it goes out of scope.
class SystemFile {
public:
    SystemFile() = default;
    ~SystemFile()
    {
        std::error_code ignored;
        Close(ignored);
    }
    SystemFile(SystemFile&& other) noexcept : m_handle(other.m_handle), m_size(other.m_size) { other.m_handle = -1; }
    SystemFile& operator=(SystemFile&& other) noexcept
    {
        if (this != &other) {
            std::error_code ignored;
            Close(ignored);
            m_handle = other.m_handle;
            m_size = other.m_size;
            other.m_handle = -1;
        }
        return *this;
    }
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;

    // For reading. Anything but a regular file (a folder, a FIFO, a device) is
    // refused, and opening it does not wait for a writer.
    static SystemFile OpenForReading(const std::filesystem::path& path, std::error_code& ec);
    // For writing a file that does not exist yet: refused when anything, even a
    // link to nowhere, already has the name.
    static SystemFile CreateNew(const std::filesystem::path& path, std::error_code& ec);
    // For appending to an existing regular file; a link is not followed.
    static SystemFile OpenForAppending(const std::filesystem::path& path, std::error_code& ec);

    bool IsOpen() const { return m_handle != -1; }
    // The size of a file opened for reading.
    uint64_t Size() const { return m_size; }
    // Exactly `length` bytes at `offset`; false when they are not all there.
    bool ReadAt(uint64_t offset, void* buffer, size_t length);
    // All of `bytes`, at the end of what was written so far.
    bool Write(std::string_view bytes, std::error_code& ec);
    bool Close(std::error_code& ec);

private:
    intptr_t m_handle = -1;
    uint64_t m_size = 0;
};

// This process's id, which no other running process has.
uint32_t ProcessId();

// Whether the game finds loose files by their name in any case (Windows), or
// only as spelled (elsewhere; inside archives it always ignores case).
bool LooseFileNamesIgnoreCase();

// The per-user game folders of this system (none on Windows).
std::vector<std::filesystem::path> HomeGameFolders();

// The value of an environment variable as a path; empty when it is not set.
std::filesystem::path EnvironmentPath(const char* name);

// The program's arguments as UTF-8 text, its own name first (on Windows read from
// the wide command line, with a folder written "...\" read as the folder it means).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// `path` in a form the system's file functions take at any length (on Windows a
// long one by its short alias, else as \\?\ path).
std::filesystem::path LongPathForm(const std::filesystem::path& path);
