// Programs started in the game folder and ended as a tree, on Windows.
#include "process/process.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/unique_handle_win32.h"
#include "platform/wide_path_win32.h"

namespace {
// Starts `application` with `commandLine` in the working directory (by its short
// alias when it is long), inheriting no handle.
bool StartChild(const std::wstring& application, std::wstring& commandLine, DWORD flags, void* environment,
                PROCESS_INFORMATION& started)
{
    const std::wstring folder = ChildFolder();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    return CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, environment,
                          folder.empty() ? nullptr : folder.c_str(), &startup, &started) != FALSE;
}

// The system's own words for an error code, without the line end it adds; the
// program's name where they leave a place for it ("Bad EXE format for %1").
std::string SystemMessage(DWORD code, const std::string& program)
{
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.'))
        --length;
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    if (const size_t place = message.find("%1"); place != std::string::npos)
        message.replace(place, 2, program);
    return message;
}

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

// Kivo's environment with `variable` set to `value` (none when it is empty), as a block
// for CreateProcess.
std::wstring EnvironmentWith(const char* variable, const std::string& value)
{
    // The variable with its "=", as the environment block spells it.
    const std::wstring assignment = WideText(variable) + L"=";
    std::wstring block;
    const size_t prefix = assignment.size();
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* v = strings; *v != L'\0'; v += std::wcslen(v) + 1) {
            if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, v, static_cast<int>(std::min(prefix, std::wcslen(v))),
                               assignment.c_str(), static_cast<int>(prefix)) != CSTR_EQUAL)
                block.append(v).push_back(L'\0');
        }
        FreeEnvironmentStringsW(strings);
    }
    if (!value.empty())
        block.append(assignment).append(WideText(value)).push_back(L'\0');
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

// When the system took no job for the script (Kivo is in a job that allows none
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

std::string CommandLineText(const std::vector<std::string>& arguments)
{
    std::string text;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (i > 0)
            text += ' ';
        if (argument.find(' ') == std::string::npos) {
            text += argument;
            continue;
        }
        text += '"';
        size_t backslashes = 0;
        for (const char c : argument) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled, and the quote escaped; elsewhere they are plain.
            text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
            backslashes = 0;
            text += c;
        }
        text.append(backslashes * 2, '\\');  // before the closing quote
        text += '"';
    }
    return text;
}

std::string RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments, const char*)
{
    // The game folder and program by names the game takes even when they are long.
    const std::wstring file = ShortFormWhenLong(WideText(program));
    // The child gets the whole command line, its own path first, quoted, as every Windows
    // program does: a path in any language, wide. The arguments, with the map name, are
    // bytes of the list: read in the ANSI code page, as the system does for every ANSI
    // command line, so that the game gets those bytes back.
    const std::string argumentText = CommandLineText(arguments);
    const int n = MultiByteToWideChar(CP_ACP, 0, argumentText.c_str(), -1, nullptr, 0);
    std::wstring wideArguments(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, argumentText.c_str(), -1, wideArguments.data(), n);
    wideArguments.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    std::wstring line = L"\"" + file + L"\" " + wideArguments;
    PROCESS_INFORMATION process = {};
    if (!StartChild(file, line, 0, nullptr, process))
        return SystemMessage(GetLastError(), program);
    const UniqueHandle thread(process.hThread);
    const UniqueHandle game(process.hProcess);
    WaitForSingleObject(game.get(), INFINITE);
    return {};
}

struct ScriptTree::System {
    UniqueHandle job;  // every process of the script; closing it ends them
    bool inJob = false;  // false where the system refused (Kivo is in a job that allows none within it)
    UniqueHandle process;
};

ScriptTree::ScriptTree(const std::string& script, const char* reportVariable)
    : m_system(new System), m_reportFile(MakeTempFile(L"kml"))
{
    m_errorFile = MakeTempFile(L"kme", &m_errorsLost);
    m_system->job.reset(CreateJobObjectA(nullptr, nullptr));
    if (m_system->job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(m_system->job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    const std::wstring interpreter = CommandInterpreter();
    std::wstring commandLine = L"\"" + interpreter + L"\" /c " + WideText(script);
    // Its reasons are kept for the window (its console is gone with it).
    if (!m_errorFile.empty())
        commandLine += L" 2>\"" + WideText(m_errorFile) + L"\"";
    std::wstring environment = EnvironmentWith(reportVariable, m_reportFile);
    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that nothing it starts escapes it. Its console
    // has no window: a batch run from the hot key would come up in front of the game.
    const DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW;
    if (!StartChild(interpreter, commandLine, flags, environment.data(), started))
        return;
    m_system->process.reset(started.hProcess);
    const UniqueHandle thread(started.hThread);
    m_system->inJob = m_system->job && AssignProcessToJobObject(m_system->job.get(), started.hProcess);
    ResumeThread(thread.get());
}

ScriptTree::~ScriptTree()
{
    Stop();
    m_system->job.reset();
    for (const std::string* file : {&m_reportFile, &m_errorFile}) {
        if (!file->empty())
            DeleteFileW(WideText(*file).c_str());
    }
}

bool ScriptTree::WaitFor(unsigned milliseconds)
{
    if (!m_system->process)
        return true;
    if (WaitForSingleObject(m_system->process.get(), milliseconds) == WAIT_TIMEOUT)
        return false;
    m_system->process.reset();
    // A script that ended by itself leaves the programs it started running: closing the
    // job no longer ends them.
    if (m_system->inJob) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        SetInformationJobObject(m_system->job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return true;
}

void ScriptTree::Stop()
{
    if (!m_system->process)
        return;
    if (m_system->inJob) {
        TerminateJobObject(m_system->job.get(), 1);
        // Until every process of the job is gone, not only the interpreter.
        for (int i = 0; i < 500; ++i) {
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
            if (!QueryInformationJobObject(m_system->job.get(), JobObjectBasicAccountingInformation, &accounting,
                                           sizeof accounting, nullptr) ||
                accounting.ActiveProcesses == 0)
                break;
            Sleep(10);
        }
    } else {
        EndProcessTree(m_system->process.get());
    }
    WaitFor(INFINITE);
}
