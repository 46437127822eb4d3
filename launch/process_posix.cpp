// Starting the game as a process of its own on a POSIX system.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "launch/launch.h"
#include "platform/unique_fd_posix.h"

extern char** environ;

namespace {
// In the game folder: where the game's output goes when Kivo's is a pipe.
constexpr const char* kGameLog = "kivo-game.log";

// The game's log in the game folder, appended to; /dev/null where it cannot be written.
// Never a FIFO or a device of that name: an open that cannot block, and the type checked.
UniqueFd OpenGameLog()
{
    UniqueFd log(open(kGameLog, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
    struct stat info {};
    if (log && fstat(log.get(), &info) == 0 && S_ISREG(info.st_mode) && fcntl(log.get(), F_SETFL, O_APPEND) == 0)
        return log;
    return UniqueFd(open("/dev/null", O_WRONLY | O_CLOEXEC));
}

// Kivo's standard output or error that is a pipe or a socket reaches the game as its
// log instead. A reader of that pipe (`kivo | tee`, a desktop's log service) may end
// while the game plays, and the game's next line would then end the game (SIGPIPE); and
// a reader waits for the end of the pipe, which the game would hold open as long as it
// runs. A terminal or a file stays the game's, as it is Kivo's. Returns the log opened
// for the file actions, to hold until the game has started.
UniqueFd GiveGameItsOutput(posix_spawn_file_actions_t& actions)
{
    UniqueFd log;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat info {};
        if (fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))
            continue;
        if (!log)
            log = OpenGameLog();
        if (log)
            posix_spawn_file_actions_adddup2(&actions, log.get(), fd);
    }
    return log;
}

// The attributes and file actions of one start, destroyed with it.
struct SpawnSettings {
    SpawnSettings() : error(posix_spawnattr_init(&attributes))
    {
        if (error == 0 && (error = posix_spawn_file_actions_init(&actions)) != 0)
            posix_spawnattr_destroy(&attributes);
    }
    ~SpawnSettings()
    {
        if (error == 0) {
            posix_spawn_file_actions_destroy(&actions);
            posix_spawnattr_destroy(&attributes);
        }
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    int error;  // why they could not be made; 0 when they were
};

// The game runs in a session of its own, without a controlling terminal and
// reading nothing: Ctrl+C in, or the closing of, the terminal Kivo was started
// from ends Kivo, never the game, and the engine's text console leaves that
// terminal's settings alone. Its output goes where Kivo's goes, so that a player
// who started Kivo from a terminal sees why a map did not load; a closed
// terminal only makes those writes fail; a pipe is replaced by the game's log.
// Nothing else Kivo holds or was given reaches the game: only descriptors 0 to 2.
// 0 once it started, else the reason it could not (not a program, no permission, no
// interpreter), which the player is told.
int StartGame(const std::string& program, char* const* argv, pid_t& pid)
{
    SpawnSettings settings;
    if (settings.error != 0)
        return settings.error;
    const UniqueFd log = GiveGameItsOutput(settings.actions);
    int error = posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSID);
    if (error == 0)
        error = posix_spawn_file_actions_addopen(&settings.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&settings.actions, STDERR_FILENO + 1);
    if (error == 0)
        error = posix_spawn(&pid, program.c_str(), &settings.actions, &settings.attributes, argv, environ);
    return error;
}

// A file without an interpreter line that holds no NUL byte near its start: a script,
// which execvp gives to /bin/sh; binary data of another system is no script.
bool IsScriptWithoutInterpreterLine(const std::string& program)
{
    std::ifstream file(program, std::ios::binary);
    char head[256];
    file.read(head, sizeof head);
    const std::string start(head, static_cast<size_t>(file.gcount()));
    return start.rfind("#!", 0) != 0 && start.find('\0') == std::string::npos;
}

// `text` with its control characters written as escapes (\r), so that the player sees them.
std::string Shown(const std::string& text)
{
    std::string shown;
    for (const unsigned char c : text) {
        if (c == '\r')
            shown += "\\r";
        else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        } else
            shown += static_cast<char>(c);
    }
    return shown;
}

// Why the system said a program that is there is not there: the interpreter its
// first line names is missing (a line saved with Windows line ends names "/bin/sh\r").
// Empty when that is not the cause.
std::string MissingInterpreter(const std::string& program)
{
    std::ifstream file(program, std::ios::binary);
    std::string line;
    if (!std::getline(file, line) || line.rfind("#!", 0) != 0)
        return {};
    const size_t start = line.find_first_not_of(" \t", 2);
    if (start == std::string::npos)
        return {};
    const std::string interpreter = line.substr(start, line.find_first_of(" \t", start) - start);
    if (access(interpreter.c_str(), F_OK) == 0)
        return {};
    std::string reason = "its first line (\"" + Shown(line) + "\") names the interpreter \"" + Shown(interpreter) +
                         "\", which is not there";
    if (!interpreter.empty() && interpreter.back() == '\r')
        reason += " (the line ends in a carriage return, as Windows saves text: save the file with Unix line ends)";
    return reason;
}
}  // namespace

std::string FindProgram(const std::string& name)
{
    if (IsFile("./" + name))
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
        if (IsFile(candidate))
            return candidate;
        start = end + 1;
    }
    return std::string();
}

std::string RunProgramAndWait(const std::string& program, const std::string& argumentText)
{
    // The argument text divided at each blank, in order: joined again with
    // single blanks the words give back the text exactly.
    std::vector<std::string> words;
    words.push_back(program);
    for (size_t start = 0; !argumentText.empty();) {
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
    int error = StartGame(program, argv.data(), pid);
    if (error == ENOEXEC && IsScriptWithoutInterpreterLine(program)) {
        // As execvp does: /bin/sh runs the script, and the arguments stay the script's
        // own, so no shell reads the map name.
        std::string shell = "/bin/sh";
        argv.insert(argv.begin(), shell.data());
        error = StartGame(shell, argv.data(), pid);
    }
    if (error == ENOENT)
        if (std::string reason = MissingInterpreter(program); !reason.empty())
            return reason;
    if (error != 0)
        return std::strerror(error);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {};
}
