// The map list's files and maplist.bat on a POSIX system.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "maplist/maplist.h"

extern char** environ;

std::FILE* OpenRegularFile(const char* name, bool* missing)
{
    if (missing != nullptr)
        *missing = false;
    // The type first, so that a FIFO or a device is never opened; then, as it may
    // have been swapped meanwhile, an open that cannot block and the type again.
    struct stat info {};
    if (stat(name, &info) != 0) {
        if (missing != nullptr)
            *missing = errno == ENOENT;
        return nullptr;
    }
    if (!S_ISREG(info.st_mode))
        return nullptr;
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (missing != nullptr)
            *missing = errno == ENOENT;
        return nullptr;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr)
        close(fd);
    return file;
}

namespace {
constexpr int kGuardStopped = 125;

// The guard: a child of Kivo between Kivo and the batch. The batch runs in a process
// group of its own; the guard ends that whole group when Kivo asks (SIGTERM) or when
// Kivo ends in any way, even killed (the parent-death signal, also SIGTERM), and reaps
// what it killed before it ends itself. When the batch's shell ends by itself, the
// guard ends with it. Runs between fork and exec: async-signal-safe calls only.
[[noreturn]] void RunGuard(pid_t kivo, const sigset_t& kivoMask, int errors, char* const* argv, char* const* envp)
{
    signal(SIGCHLD, SIG_DFL);  // every signal stays blocked, these two are waited for
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    prctl(PR_SET_CHILD_SUBREAPER, 1);  // what the batch leaves behind is ours to reap
    if (getppid() != kivo)
        _exit(kGuardStopped);  // Kivo is already gone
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
        if (errors >= 0)
            dup2(errors, 2);
        sigprocmask(SIG_SETMASK, &kivoMask, nullptr);
        execve("/bin/sh", argv, envp);
        _exit(127);
    }
    if (batch < 0)
        _exit(127);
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
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        }
    }
    kill(-batch, SIGKILL);
    while (kill(-batch, 0) == 0 && waitpid(-1, nullptr, 0) > 0) {
    }
    _exit(kGuardStopped);
}

// A new empty file of ours in the temporary folder, e.g. "kivo-progress-XXXXXX".
std::string MakeTempFile(const char* name)
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/" + name + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return std::string();
    close(fd);
    return path;
}
}  // namespace

struct MapListBatch::Process {
    pid_t guard = -1;
    int ended = -1;  // reads end of file once the guard has ended
};

MapListBatch::MapListBatch(const std::string& script)
    : m_process(new Process), m_progressFile(MakeTempFile("kivo-progress")), m_errorFile(MakeTempFile("kivo-batch-errors"))
{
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

    // Open before the fork: the batch's child only takes it as its standard error.
    const int errors = m_errorFile.empty() ? -1 : open(m_errorFile.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0) {
        if (errors >= 0)
            close(errors);
        return;
    }
    sigset_t all;
    sigset_t kivoMask;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &kivoMask);
    const pid_t kivo = getpid();
    const pid_t guard = fork();
    if (guard == 0) {
        close(pipe[0]);
        RunGuard(kivo, kivoMask, errors, argv, envp.data());  // holds the write end until it ends
    }
    pthread_sigmask(SIG_SETMASK, &kivoMask, nullptr);
    close(pipe[1]);
    if (errors >= 0)
        close(errors);
    if (guard < 0) {
        close(pipe[0]);
        return;
    }
    m_process->guard = guard;
    m_process->ended = pipe[0];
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
    for (const std::string* file : {&m_progressFile, &m_errorFile}) {
        if (!file->empty())
            unlink(file->c_str());
    }
}

bool MapListBatch::WaitFor(unsigned milliseconds)
{
    if (m_process->guard < 0)
        return true;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd ended{m_process->ended, POLLIN, 0};
        const int ready = poll(&ended, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready > 0)
            break;
        if (ready == 0 || errno != EINTR)
            return false;
    }
    while (waitpid(m_process->guard, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(m_process->ended);
    m_process->guard = -1;
    m_process->ended = -1;
    return true;
}

void MapListBatch::Stop()
{
    if (m_process->guard < 0)
        return;
    kill(m_process->guard, SIGTERM);
    WaitFor(static_cast<unsigned>(-1) / 2);
}
