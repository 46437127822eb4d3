#include <cerrno>
#include <cstdlib>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launch/launch.h"

extern char** environ;

namespace {
bool IsExecutableFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::string FindProgram(const std::string& name)
{
    if (IsExecutableFile("./" + name))
        return "./" + name;
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return std::string();
}

void RunProgramAndWait(const std::string& program, const std::string& commandLine, const std::string& argumentText)
{
    // The argument text divided at each blank, in order: joined again with
    // single blanks the words give back the text exactly.
    std::vector<std::string> words;
    words.push_back(commandLine.substr(0, commandLine.find(' ')));
    size_t start = 0;
    while (commandLine.find(' ') != std::string::npos) {
        const size_t blank = argumentText.find(' ', start);
        words.push_back(argumentText.substr(start, blank - start));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}
