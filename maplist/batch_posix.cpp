// The map list's files and maplist.bat on a POSIX system.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "files/file.h"
#include "maplist/batch.h"
#include "maplist/maplist.h"
#include "platform/unique_fd_posix.h"

extern char** environ;

namespace {
constexpr int kGuardStopped = 125;

// Ends every child of the guard, and each process that becomes one as its parent ends,
// until none is left: what the batch started in process groups of their own (`timeout`
// makes one) was reparented to the guard, their subreaper, when the batch's shell ended.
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

// The batch's files, as the guard knows them.
struct GuardFiles {
    const char* progress;  // "" for none
    int errorsFd;          // the batch's standard error, -1 for none
};

// The guard removes the progress file. The batch's reasons have no name to remove:
// they are in Kivo's memory, and go with the last process that holds them.
[[noreturn]] void EndGuard(const GuardFiles& files, int status)
{
    EndChildren();
    if (*files.progress != '\0')
        unlink(files.progress);
    _exit(status);
}

// The guard: a child of Kivo between Kivo and the batch, in a session of its own, so that
// neither the batch nor the guard has Kivo's terminal: a batch that writes to it or reads
// from it is not stopped, and the terminal's signals to Kivo's process group miss the
// guard. The batch runs in a process group of its own; the guard ends that whole group
// when Kivo asks (SIGTERM) or when Kivo ends in any way, even killed (the parent-death
// signal, also SIGTERM), then every process the batch left behind, and removes the
// progress file. When the batch's shell ends by itself, the guard ends what it left and
// ends too. Runs after a fork of a threaded program: async-signal-safe calls only.
[[noreturn]] void RunGuard(pid_t kivo, const sigset_t& kivoMask, char* const* argv, char* const* envp,
                           const GuardFiles& files)
{
    signal(SIGCHLD, SIG_DFL);  // every signal stays blocked, these two are waited for
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    prctl(PR_SET_CHILD_SUBREAPER, 1);  // what the batch leaves behind is ours to reap
    setsid();
    if (getppid() != kivo)
        EndGuard(files, kGuardStopped);  // Kivo is already gone
    const pid_t batch = fork();
    if (batch == 0) {
        setpgid(0, 0);
        // No one can answer a question on Kivo's terminal: input ends at once.
        const int nothing = open("/dev/null", O_RDONLY);
        if (nothing > 0) {
            dup2(nothing, 0);
            close(nothing);
        }
        // Its reasons are kept for the window; they reach Kivo's standard error afterwards.
        if (files.errorsFd >= 0)
            dup2(files.errorsFd, 2);
        close_range(STDERR_FILENO + 1, ~0U, 0);  // only descriptors 0 to 2 reach the batch
        sigprocmask(SIG_SETMASK, &kivoMask, nullptr);
        execve("/bin/sh", argv, envp);
        _exit(127);
    }
    if (batch < 0)
        EndGuard(files, 127);
    setpgid(batch, batch);  // on both sides, so that the group exists before it is ended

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
    kill(-batch, SIGKILL);  // the shell is not reaped yet: the group's number is still the batch's
    EndGuard(files, kGuardStopped);
}

// A new empty file of ours in the temporary folder, e.g. "kivo-progress-XXXXXX": its
// name is how kivo-maplist finds it.
std::string MakeTempFile(const char* name)
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/" + name + "-XXXXXX";
    const UniqueFd file(mkstemp(path.data()));
    return file ? path : std::string();
}
}  // namespace

struct MapListBatch::Process {
    pid_t guard = -1;
    bool guarded = false;  // a guard was started: it removes the progress file
    UniqueFd ended;  // reads end of file once the guard has ended
    // The batch's standard error, a file in memory: it needs no room in the temporary
    // folder (which may be full), and leaves nothing behind however Kivo ends.
    UniqueFd errors;
};

MapListBatch::MapListBatch(const std::string& script) : m_process(new Process), m_progressFile(MakeTempFile("kivo-progress"))
{
    m_process->errors.reset(memfd_create("kivo-batch-errors", MFD_CLOEXEC));
    if (m_process->errors)
        m_errorFile = "/proc/self/fd/" + std::to_string(m_process->errors.get());  // read through a description of its own
    else
        m_errorsLost = std::strerror(errno);

    // Everything the child needs is made before the fork.
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, kMapListProgressVariable, std::strlen(kMapListProgressVariable)) != 0 ||
            (*e)[std::strlen(kMapListProgressVariable)] != '=')
            variables.push_back(*e);
    }
    if (!m_progressFile.empty())
        variables.push_back(std::string(kMapListProgressVariable) + "=" + m_progressFile);
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    char shell[] = "sh";
    std::string scriptPath = script.find('/') == std::string::npos ? "./" + script : script;
    char* argv[] = {shell, scriptPath.data(), nullptr};

    const GuardFiles files{m_progressFile.c_str(), m_process->errors ? m_process->errors.get() : -1};
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    sigset_t all;
    sigset_t kivoMask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kivoMask);
    const pid_t kivo = getpid();
    const pid_t guard = fork();
    if (guard == 0) {
        // The guard ends with _exit: the owners above close nothing of its own.
        close(readEnd.get());
        RunGuard(kivo, kivoMask, argv, envp.data(), files);  // holds the write end until it ends
    }
    pthread_sigmask(SIG_SETMASK, &kivoMask, nullptr);
    writeEnd.reset();  // the guard's alone: Kivo reads end of file when it ends
    if (guard < 0)
        return;
    m_process->guard = guard;
    m_process->guarded = true;
    m_process->ended = std::move(readEnd);
}

std::string InstalledMapListBatch()
{
    // Kivo is /usr/games/kivo, the batch file /usr/share/kivo/maplist.bat: the same
    // way up from a package unpacked elsewhere.
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    const std::string batch = (program.parent_path().parent_path() / "share" / "kivo" / kMapListBatch).string();
    return FileOpens(batch.c_str()) ? batch : std::string();
}

MapListBatch::~MapListBatch()
{
    Stop();
    if (!m_process->guarded && !m_progressFile.empty())
        unlink(m_progressFile.c_str());
}

bool MapListBatch::WaitFor(unsigned milliseconds)
{
    if (m_process->guard < 0)
        return true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ended{m_process->ended.get(), POLLIN, 0};
        const int ready = poll(&ended, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready > 0)
            break;
        if (ready == 0 || errno != EINTR)
            return false;
    }
    while (waitpid(m_process->guard, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_process->guard = -1;
    m_process->ended.reset();
    return true;
}

void MapListBatch::Stop()
{
    if (m_process->guard < 0)
        return;
    kill(m_process->guard, SIGTERM);
    WaitFor(static_cast<unsigned>(-1) / 2);
}
