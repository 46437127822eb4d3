#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launch/launch.h"

extern char** environ;

std::string FindProgram(const std::string& name)
{
    if (IsProgramFile("./" + name))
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
        if (IsProgramFile(candidate))
            return candidate;
        start = end + 1;
    }
    return std::string();
}

std::string RunProgramAndWait(const std::string& program, const std::string& commandLine,
                              const std::string& argumentText)
{
    // The argument text divided at each blank, in order: joined again with
    // single blanks the words give back the text exactly.
    std::vector<std::string> words;
    words.push_back(program);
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

    // The game runs in a session of its own, without a controlling terminal and
    // reading nothing: Ctrl+C in, or the closing of, the terminal Kivo was started
    // from ends Kivo, never the game, and the engine's text console leaves that
    // terminal's settings alone. Its output goes where Kivo's goes, so that a player
    // who started Kivo from a terminal sees why a map did not load; a closed
    // terminal only makes those writes fail.
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    if (int error = posix_spawnattr_init(&attributes); error != 0)
        return std::strerror(error);
    if (int error = posix_spawn_file_actions_init(&actions); error != 0) {
        posix_spawnattr_destroy(&attributes);
        return std::strerror(error);
    }
    pid_t pid = 0;
    // posix_spawn gives the reason the program could not run (not a program, no
    // permission, no interpreter): the player is told it.
    int error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    if (error == 0)
        error = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0)
        error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return std::strerror(error);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {};
}
