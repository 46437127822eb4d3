// The game's stand-in, built beside the tests, and what it recorded.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace standin {

inline const char* ExecutableSuffix()
{
#ifdef _WIN32
    return ".exe";
#else
    return "";
#endif
}

inline std::filesystem::path BuildFolder()
{
#ifdef _WIN32
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

// Copies the stand-in into `folder` under `name` (the suffix is added).
inline void Install(const std::filesystem::path& folder, const std::string& name = "quake3")
{
    std::filesystem::copy_file(BuildFolder() / (std::string("quake3") + ExecutableSuffix()),
                               folder / (name + ExecutableSuffix()),
                               std::filesystem::copy_options::overwrite_existing);
}

struct Run {
    std::string pid;
    std::string sid;    // elsewhere than Windows: its session
    std::string input;  // elsewhere than Windows: what its standard input is
    std::string cwd;
    std::string cmdline;
    std::string argv0;  // its first word, as its C library reads it
    std::vector<std::string> args;
};

inline std::vector<Run> Runs(const std::filesystem::path& folder)
{
    std::vector<Run> runs;
    std::ifstream log(folder / "quake3-standin.log", std::ios::binary);
    std::string line;
    Run run;
    while (std::getline(log, line)) {
        const std::string key = line.substr(0, line.find(' '));
        const std::string value = line.size() > key.size() ? line.substr(key.size() + 1) : "";
        if (key == "pid")
            run.pid = value;
        else if (key == "sid")
            run.sid = value;
        else if (key == "stdin")
            run.input = value;
        else if (key == "cwd")
            run.cwd = value;
        else if (key == "cmdline")
            run.cmdline = value;
        else if (key == "argv0")
            run.argv0 = value;
        else if (key == "arg")
            run.args.push_back(value);
        else if (key == "end") {
            runs.push_back(run);
            run = Run();
        }
    }
    return runs;
}

// Waits until the stand-in has recorded at least `count` runs, or twenty seconds passed.
inline std::vector<Run> WaitForRuns(const std::filesystem::path& folder, size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Runs(folder).size() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return Runs(folder);
}

inline std::string Joined(const std::vector<std::string>& words)
{
    std::string text;
    for (size_t i = 0; i < words.size(); ++i)
        text += (i ? " " : "") + words[i];
    return text;
}

// The argument text the game was started with: on Windows its own command line
// after its first word (the program's path in quotes), elsewhere its arguments
// joined again with single blanks.
inline std::string ArgumentTextOf(const Run& run)
{
    if (run.cmdline.empty())
        return Joined(run.args);
    const size_t end = run.cmdline[0] == '"' ? run.cmdline.find('"', 1) + 1 : run.cmdline.find(' ');
    return end < run.cmdline.size() ? run.cmdline.substr(end + 1) : std::string();
}

// The composed line a game was started from: "quake3", then the argument text it got.
inline std::string CommandLineOf(const Run& run)
{
    return "quake3 " + ArgumentTextOf(run);
}

}  // namespace standin
