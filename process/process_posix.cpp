// Programs started in the game folder and ended as a tree, on a POSIX system.
#include "process/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/unique_fd_posix.h"

extern char** environ;

namespace {
// ---- A program started on its own --------------------------------------------

// The program's log in the game folder, appended to; /dev/null where it cannot be written.
// Never a FIFO or a device of that name: an open that cannot block, and the type checked.
UniqueFd OpenLog(const char* name)
{
    UniqueFd log(open(name, O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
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
UniqueFd GiveGameItsOutput(posix_spawn_file_actions_t& actions, const char* logName)
{
    UniqueFd log;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat info {};
        if (fstat(fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))
            continue;
        if (!log)
            log = OpenLog(logName);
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

// What every child gets, the game and the script alike: a session or a process group
// of its own (`flags`: POSIX_SPAWN_SETSID, or POSIX_SPAWN_SETPGROUP within the guard's
// session), input from /dev/null (no one can answer a question on Kivo's terminal: input
// ends at once), standard error to `errorsFd` unless that is -1, and only descriptors 0
// to 2. 0 once set, else the error.
int SetUpChild(SpawnSettings& settings, short flags, int errorsFd)
{
    int error = posix_spawnattr_setflags(&settings.attributes, flags);
    if (error == 0)
        error = posix_spawn_file_actions_addopen(&settings.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0 && errorsFd >= 0)
        error = posix_spawn_file_actions_adddup2(&settings.actions, errorsFd, STDERR_FILENO);
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&settings.actions, STDERR_FILENO + 1);
    return error;
}

// The game runs in a session of its own, without a controlling terminal and
// reading nothing: Ctrl+C in, or the closing of, the terminal Kivo was started
// from ends Kivo, never the game, and the engine's text console leaves that
// terminal's settings alone. Its output goes where Kivo's goes, so that a player
// who started Kivo from a terminal sees why a map did not load; a closed
// terminal only makes those writes fail; a pipe is replaced by the game's log.
// Nothing else Kivo holds or was given reaches the game: only descriptors 0 to 2.
// 0 once it started, else the reason it could not (not a program, no permission, no
// interpreter), which the player is told.
int StartGame(const std::string& program, char* const* argv, const char* logName, pid_t& pid)
{
    SpawnSettings settings;
    if (settings.error != 0)
        return settings.error;
    const UniqueFd log = GiveGameItsOutput(settings.actions, logName);
    int error = SetUpChild(settings, POSIX_SPAWN_SETSID, -1);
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

// ---- A script and what it starts, ended as one tree ----------------------------

constexpr int kGuardStopped = 125;

// Ends every child of the guard, and each process that becomes one as its parent ends,
// until none is left: what the script started in process groups of their own (`timeout`
// makes one) was reparented to the guard, their subreaper, when the script's shell ended.
// The kernel lists a process's children in /proc; an ended process's own children are
// the guard's before the ended one can be reaped, so the list is read again after each.
void EndChildren()
{
    sigset_t childEnded;
    sigemptyset(&childEnded);
    sigaddset(&childEnded, SIGCHLD);
    for (;;) {
        const int list = open("/proc/thread-self/children", O_RDONLY | O_CLOEXEC);
        if (list >= 0) {
            pid_t child = 0;
            char text[256];
            for (ssize_t got; (got = read(list, text, sizeof text)) > 0;) {
                for (ssize_t i = 0; i < got; ++i) {
                    if (text[i] >= '0' && text[i] <= '9') {
                        child = child * 10 + (text[i] - '0');
                    } else if (child > 0) {
                        kill(child, SIGKILL);
                        child = 0;
                    }
                }
            }
            if (child > 0)
                kill(child, SIGKILL);
            close(list);
        }
        bool reaped = false;
        for (pid_t ended; (ended = waitpid(-1, nullptr, WNOHANG)) != 0;) {
            if (ended < 0)
                return;  // no child left
            reaped = true;
        }
        // A child listed late (the list is read while others end) is killed on the next round.
        const timespec round{0, 100 * 1000 * 1000};
        if (!reaped)
            sigtimedwait(&childEnded, nullptr, &round);
    }
}

// The script's files, as the guard knows them.
struct GuardFiles {
    const char* report;  // "" for none
};

// The guard removes the report file. Its standard error has no name to remove:
// it is in Kivo's memory, and goes with the last process that holds it.
[[noreturn]] void EndGuard(const GuardFiles& files, int status)
{
    EndChildren();
    if (*files.report != '\0')
        unlink(files.report);
    _exit(status);
}

// The guard: a child of Kivo between Kivo and the script, in a session of its own, so that
// neither the script nor the guard has Kivo's terminal: a script that writes to it or reads
// from it is not stopped, and the terminal's signals to Kivo's process group miss the
// guard. The script runs in a process group of its own; the guard ends that whole group
// when Kivo asks (SIGTERM) or when Kivo ends in any way, even killed (the parent-death
// signal, also SIGTERM), then every process the script left behind, and removes the
// report file. When the script's shell ends by itself, the guard ends what it left and
// ends too. Runs after a fork of a threaded program: async-signal-safe calls only, and
// posix_spawn with settings made before the fork (the C library's takes no lock and
// allocates nothing for a start by path).
[[noreturn]] void RunGuard(pid_t kivo, const SpawnSettings& script, char* const* argv, char* const* envp,
                           const GuardFiles& files)
{
    signal(SIGCHLD, SIG_DFL);  // every signal stays blocked, these two are waited for
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    prctl(PR_SET_CHILD_SUBREAPER, 1);  // what the script leaves behind is ours to reap
    setsid();
    if (getppid() != kivo)
        EndGuard(files, kGuardStopped);  // Kivo is already gone
    // Its group exists once the script runs, before it can be ended.
    pid_t batch = -1;
    if (posix_spawn(&batch, "/bin/sh", &script.actions, &script.attributes, argv, envp) != 0)
        EndGuard(files, 127);

    sigset_t wanted;
    sigemptyset(&wanted);
    sigaddset(&wanted, SIGTERM);
    sigaddset(&wanted, SIGCHLD);
    for (;;) {
        siginfo_t info;
        if (sigwaitinfo(&wanted, &info) == SIGTERM)
            break;
        int status = 0;
        for (pid_t ended; (ended = waitpid(-1, &status, WNOHANG)) > 0;) {
            if (ended == batch)
                EndGuard(files, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
    }
    kill(-batch, SIGKILL);  // the shell is not reaped yet: the group's number is still the script's
    EndGuard(files, kGuardStopped);
}

// A new empty file of ours in the temporary folder, e.g. "kivo-progress-XXXXXX": its
// name is how the script finds it.
std::string MakeTempFile(const char* name)
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/" + name + "-XXXXXX";
    const UniqueFd file(mkstemp(path.data()));
    return file ? path : std::string();
}
}  // namespace

std::string RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments,
                              const char* logInsteadOfPipe)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    int error = StartGame(program, argv.data(), logInsteadOfPipe, pid);
    if (error == ENOEXEC && IsScriptWithoutInterpreterLine(program)) {
        // As execvp does: /bin/sh runs the script, and the arguments stay the script's
        // own, so no shell reads the map name.
        std::string shell = "/bin/sh";
        argv.insert(argv.begin(), shell.data());
        error = StartGame(shell, argv.data(), logInsteadOfPipe, pid);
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

struct ScriptTree::System {
    pid_t guard = -1;
    bool guarded = false;  // a guard was started: it removes the report file
    UniqueFd ended;  // reads end of file once the guard has ended
    // The script's standard error, a file in memory: it needs no room in the temporary
    // folder (which may be full), and leaves nothing behind however Kivo ends.
    UniqueFd errors;
};

ScriptTree::ScriptTree(const std::string& script, const char* reportVariable)
    : m_system(new System), m_reportFile(MakeTempFile("kivo-progress"))
{
    m_system->errors.reset(memfd_create("kivo-batch-errors", MFD_CLOEXEC));
    if (m_system->errors)
        m_errorFile = "/proc/self/fd/" + std::to_string(m_system->errors.get());  // read through a description of its own
    else
        m_errorsLost = std::strerror(errno);

    // Everything the child needs is made before the fork.
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, reportVariable, std::strlen(reportVariable)) != 0 ||
            (*e)[std::strlen(reportVariable)] != '=')
            variables.push_back(*e);
    }
    if (!m_reportFile.empty())
        variables.push_back(std::string(reportVariable) + "=" + m_reportFile);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    char shell[] = "sh";
    std::string scriptPath = script.find('/') == std::string::npos ? "./" + script : script;
    char* argv[] = {shell, scriptPath.data(), nullptr};

    const GuardFiles files{m_reportFile.c_str()};
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    sigset_t all;
    sigset_t kivoMask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kivoMask);
    // Its reasons are kept for the window; they reach Kivo's standard error afterwards. It
    // gets Kivo's signal mask, not the guard's, which blocks them all.
    SpawnSettings settings;
    int error = settings.error;
    if (error == 0)
        error = SetUpChild(settings, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK,
                           m_system->errors ? m_system->errors.get() : -1);
    if (error == 0)
        error = posix_spawnattr_setsigmask(&settings.attributes, &kivoMask);
    if (error != 0) {
        pthread_sigmask(SIG_SETMASK, &kivoMask, nullptr);
        return;
    }
    const pid_t kivo = getpid();
    const pid_t guard = fork();
    if (guard == 0) {
        // The guard ends with _exit: the owners above close nothing of its own.
        close(readEnd.get());
        RunGuard(kivo, settings, argv, envp.data(), files);  // holds the write end until it ends
    }
    pthread_sigmask(SIG_SETMASK, &kivoMask, nullptr);
    writeEnd.reset();  // the guard's alone: Kivo reads end of file when it ends
    if (guard < 0)
        return;
    m_system->guard = guard;
    m_system->guarded = true;
    m_system->ended = std::move(readEnd);
}

ScriptTree::~ScriptTree()
{
    Stop();
    if (!m_system->guarded && !m_reportFile.empty())
        unlink(m_reportFile.c_str());
}

bool ScriptTree::WaitFor(unsigned milliseconds)
{
    if (m_system->guard < 0)
        return true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ended{m_system->ended.get(), POLLIN, 0};
        const int ready = poll(&ended, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready > 0)
            break;
        if (ready == 0 || errno != EINTR)
            return false;
    }
    while (waitpid(m_system->guard, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_system->guard = -1;
    m_system->ended.reset();
    return true;
}

void ScriptTree::Stop()
{
    if (m_system->guard < 0)
        return;
    kill(m_system->guard, SIGTERM);
    WaitFor(static_cast<unsigned>(-1) / 2);
}
