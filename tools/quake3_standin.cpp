// Stands in for the game: appends what it was started with to
// quake3-standin.log in its working directory, then ends. With
// KIVO_STANDIN_SECONDS set it first runs that many seconds, like a game being
// played, writing a line a second to its standard output and error as a game
// does, and records at the end, so a record shows that it lived that long.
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
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;
#endif

int main(int argc, char** argv)
{
    std::string record = "pid " + std::to_string(static_cast<unsigned long>(getpid())) + "\n";
    record += "cwd " + std::filesystem::current_path().string() + "\n";
#ifdef _WIN32
    record += std::string("cmdline ") + GetCommandLineA() + "\n";
#else
    // Where it was started from: its session and what its standard input is.
    record += "sid " + std::to_string(static_cast<long>(getsid(0))) + "\n";
    std::error_code unreadable;
    record += "stdin " + std::filesystem::read_symlink("/proc/self/fd/0", unreadable).string() + "\n";
    // Every descriptor it was given, and the variables of Qt and of Kivo it got.
    if (DIR* fds = opendir("/proc/self/fd")) {
        for (dirent* entry; (entry = readdir(fds)) != nullptr;) {
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != dirfd(fds)) {
                const std::string fd = std::string("/proc/self/fd/") + entry->d_name;
                record += std::string("fd ") + entry->d_name + " " + std::filesystem::read_symlink(fd, unreadable).string() + "\n";
            }
        }
        closedir(fds);
    }
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("QT_", 0) == 0 || std::string(*e).rfind("KIVO_", 0) == 0)
            record += std::string("env ") + *e + "\n";
    }
#endif
    // Its first word, by which the real engines find their own folder.
    record += std::string("argv0 ") + argv[0] + "\n";
    for (int i = 1; i < argc; ++i)
        record += std::string("arg ") + argv[i] + "\n";
    record += "end\n";

    if (const char* seconds = std::getenv("KIVO_STANDIN_SECONDS")) {
        for (int s = std::atoi(seconds); s > 0; --s) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::fputs("quake3 stand-in: playing\n", stdout);
            std::fflush(stdout);
            std::fputs("quake3 stand-in: playing\n", stderr);
        }
    }

    // One appending write, so that records of games started together neither mix nor get lost.
#ifdef _WIN32
    HANDLE log = CreateFileA("quake3-standin.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(log, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
        CloseHandle(log);
    }
#else
    const int log = open("quake3-standin.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
        static_cast<void>(write(log, record.data(), record.size()));
        close(log);
    }
#endif
    return 0;
}
