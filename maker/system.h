// What kivo-maplist needs of the operating system beyond the C++ library and its
// files (files/file.h): the game's per-user folders, the environment, the command
// line and long paths. One file per system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Whether the game finds loose files by their name in any case (Windows), or
// only as spelled (elsewhere; inside archives it always ignores case).
bool LooseFileNamesIgnoreCase();

// The per-user game folders of this system (on Windows ioquake3's, %APPDATA%\Quake3).
std::vector<std::filesystem::path> HomeGameFolders();

// The value of an environment variable as a path; empty when it is not set.
std::filesystem::path EnvironmentPath(const char* name);

// The program's arguments as UTF-8 text, its own name first (on Windows read from
// the wide command line, with a folder written "...\" read as the folder it means).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// `path` in a form the system's file functions take at any length (on Windows a
// long one by its short alias, else as \\?\ path).
std::filesystem::path LongPathForm(const std::filesystem::path& path);

// What tells one content of a file from another without reading it, and when it
// came where it is. The times are in the system's own units, comparable with
// each other only.
struct FileIdentity {
    int64_t written = 0;  // last written
    int64_t came = 0;     // last changed in any way: written, renamed or copied in, its times set
    uint64_t size = 0;
    uint64_t id = 0;  // the file itself (its inode or file index), new for a file moved over it
};
// False when the file cannot be looked at.
bool IdentifyFile(const std::filesystem::path& path, FileIdentity& identity);

// Whether a process of this id runs now (a leftover of one that does not can go).
bool ProcessRuns(uint32_t id);
