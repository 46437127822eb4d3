// The map list's files and maplist.bat on Windows.
#include <windows.h>
#include <tlhelp32.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "maplist/batch.h"
#include "maplist/maplist.h"
#include "platform/unique_handle_win32.h"
#include "platform/wide_path_win32.h"

namespace {
// The variable with its "=", as the environment block spells it.
const std::wstring kProgressVariable = WideText(kMapListProgressVariable) + L"=";

// A new empty file of ours in the user's temporary folder (whose name is in the
// user's language), its name beginning with `prefix`; else empty, and why in `why`.
std::string MakeTempFile(const wchar_t* prefix, std::string* why = nullptr)
{
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH || GetTempFileNameW(folder, prefix, 0, path) == 0) {
        const DWORD error = GetLastError();
        if (why != nullptr) {
            const std::string where = n == 0 || n > MAX_PATH ? std::string() : Utf8Text(folder) + " ";
            *why = "no file could be made in the temporary folder " + where + "(" +
                   std::system_category().message(static_cast<int>(error)) + ")";
        }
        return std::string();
    }
    return Utf8Text(path);
}

// Kivo's environment with the progress file's name in it, as a block for CreateProcess.
std::wstring BatchEnvironment(const std::string& progressFile)
{
    std::wstring block;
    const size_t prefix = kProgressVariable.size();
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* v = strings; *v != L'\0'; v += std::wcslen(v) + 1) {
            if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, v, static_cast<int>(std::min(prefix, std::wcslen(v))),
                               kProgressVariable.c_str(), static_cast<int>(prefix)) != CSTR_EQUAL)
                block.append(v).push_back(L'\0');
        }
        FreeEnvironmentStringsW(strings);
    }
    if (!progressFile.empty())
        block.append(kProgressVariable).append(WideText(progressFile)).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// The command interpreter, as the C library's system() finds it: COMSPEC, or else
// the system's own cmd.exe (never one in the game folder).
std::wstring CommandInterpreter()
{
    if (const wchar_t* comspec = _wgetenv(L"COMSPEC"); comspec != nullptr && *comspec != L'\0')
        return comspec;
    wchar_t folder[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, n < MAX_PATH ? n : 0) + L"\\cmd.exe";
}

// When the system took no job for the batch (Kivo is in a job that allows none
// within it): ends `root` and each process descended from it, found by its
// parent's id in snapshots of all processes until one shows no more. A process
// that started before the one whose id it names as its parent's is another's (the
// id was reused) and is left alone.
void EndProcessTree(HANDLE root)
{
    struct Member {
        DWORD id;
        FILETIME started;
        UniqueHandle handle;  // to wait for its end; none for the root, which the caller holds
    };
    const auto started = [](HANDLE process) {
        FILETIME start{}, end{}, kernel{}, user{};
        GetProcessTimes(process, &start, &end, &kernel, &user);
        return start;
    };
    std::vector<Member> tree;
    tree.push_back({GetProcessId(root), started(root), UniqueHandle()});
    TerminateProcess(root, 1);  // first, so that it starts nothing more
    for (bool found = true; found;) {
        found = false;
        const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = snapshot && Process32FirstW(snapshot.get(), &entry); more;
             more = Process32NextW(snapshot.get(), &entry)) {
            const auto member = [&](DWORD id) {
                return std::find_if(tree.begin(), tree.end(), [id](const Member& m) { return m.id == id; });
            };
            const auto parent = member(entry.th32ParentProcessID);
            if (parent == tree.end() || member(entry.th32ProcessID) != tree.end())
                continue;
            const FILETIME parentStarted = parent->started;
            UniqueHandle child(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                           entry.th32ProcessID));
            if (!child)
                continue;
            const FILETIME childStarted = started(child.get());
            if (CompareFileTime(&childStarted, &parentStarted) < 0)
                continue;
            // One that would not end is not waited for; what it started still is looked for.
            const bool ending = TerminateProcess(child.get(), 1);
            tree.push_back({entry.th32ProcessID, childStarted, ending ? std::move(child) : UniqueHandle()});
            found = true;
        }
    }
    for (const Member& m : tree) {
        if (m.handle)
            WaitForSingleObject(m.handle.get(), INFINITE);
    }
}
}  // namespace

struct MapListBatch::Process {
    UniqueHandle job;  // every process of the batch; closing it ends them
    bool inJob = false;  // false where the system refused (Kivo is in a job that allows none within it)
    UniqueHandle process;
};

MapListBatch::MapListBatch(const std::string& script)
    : m_process(new Process), m_progressFile(MakeTempFile(L"kml"))
{
    m_errorFile = MakeTempFile(L"kme", &m_errorsLost);
    m_process->job.reset(CreateJobObjectA(nullptr, nullptr));
    if (m_process->job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(m_process->job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    const std::wstring interpreter = CommandInterpreter();
    std::wstring commandLine = L"\"" + interpreter + L"\" /c " + WideText(script);
    // Its reasons are kept for the window (the console window closes with it).
    if (!m_errorFile.empty())
        commandLine += L" 2>\"" + WideText(m_errorFile) + L"\"";
    std::wstring environment = BatchEnvironment(m_progressFile);
    const std::wstring folder = ChildFolder();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that nothing it starts escapes it.
    if (!CreateProcessW(interpreter.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                        folder.empty() ? nullptr : folder.c_str(), &startup, &started))
        return;
    m_process->process.reset(started.hProcess);
    const UniqueHandle thread(started.hThread);
    m_process->inJob = m_process->job && AssignProcessToJobObject(m_process->job.get(), started.hProcess);
    ResumeThread(thread.get());
}

// The zip has maplist.bat only for the game folder.
std::string InstalledMapListBatch()
{
    return {};
}

MapListBatch::~MapListBatch()
{
    Stop();
    m_process->job.reset();
    for (const std::string* file : {&m_progressFile, &m_errorFile}) {
        if (!file->empty())
            DeleteFileW(WideText(*file).c_str());
    }
}

bool MapListBatch::WaitFor(unsigned milliseconds)
{
    if (!m_process->process)
        return true;
    if (WaitForSingleObject(m_process->process.get(), milliseconds) == WAIT_TIMEOUT)
        return false;
    m_process->process.reset();
    // A batch that ended by itself may leave programs it started running, as on Linux.
    if (m_process->inJob) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        SetInformationJobObject(m_process->job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return true;
}

void MapListBatch::Stop()
{
    if (!m_process->process)
        return;
    if (m_process->inJob) {
        TerminateJobObject(m_process->job.get(), 1);
        // Until every process of the job is gone, not only the interpreter.
        for (int i = 0; i < 500; ++i) {
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
            if (!QueryInformationJobObject(m_process->job.get(), JobObjectBasicAccountingInformation, &accounting,
                                           sizeof accounting, nullptr) ||
                accounting.ActiveProcesses == 0)
                break;
            Sleep(10);
        }
    } else {
        EndProcessTree(m_process->process.get());
    }
    WaitFor(INFINITE);
}
