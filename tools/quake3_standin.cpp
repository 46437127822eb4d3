// Stands in for the game: appends what it was started with to
// quake3-standin.log in its working directory, then ends. With
// KIVO_STANDIN_SECONDS set it first runs that many seconds, like a game being played.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#define getpid() static_cast<unsigned long>(GetCurrentProcessId())
#else
#include <unistd.h>
#endif

int main(int argc, char** argv)
{
    std::string record = "pid " + std::to_string(static_cast<unsigned long>(getpid())) + "\n";
    record += "cwd " + std::filesystem::current_path().string() + "\n";
#ifdef _WIN32
    record += std::string("cmdline ") + GetCommandLineA() + "\n";
#endif
    for (int i = 1; i < argc; ++i)
        record += std::string("arg ") + argv[i] + "\n";
    record += "end\n";

    if (const char* seconds = std::getenv("KIVO_STANDIN_SECONDS"))
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(seconds)));

    // One write, so that records of games started together do not mix.
    if (std::FILE* log = std::fopen("quake3-standin.log", "ab")) {
        std::fwrite(record.data(), 1, record.size(), log);
        std::fclose(log);
    }
    return 0;
}
