// The map list's files and maplist.bat on Windows.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "maplist/maplist.h"

std::FILE* OpenRegularFile(const char* name, bool* missing)
{
    if (missing != nullptr)
        *missing = false;
    // A folder does not open this way (access denied); a pipe or device is let go unread.
    HANDLE handle = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (missing != nullptr && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
            // Missing only when the folder has no such entry: Wine reports a FIFO or a
            // socket there as not found, though it is listed.
            WIN32_FIND_DATAA entry;
            HANDLE found = FindFirstFileA(name, &entry);
            *missing = found == INVALID_HANDLE_VALUE;
            if (found != INVALID_HANDLE_VALUE)
                FindClose(found);
        }
        return nullptr;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (file == nullptr)
        _close(fd);
    return file;
}

namespace {
// The variable with its "=", as the environment block spells it.
const std::string kProgressVariable = std::string(kMapListProgressVariable) + "=";

std::string MakeProgressFile()
{
    char folder[MAX_PATH + 1] = {};
    char path[MAX_PATH] = {};
    const DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n > MAX_PATH || GetTempFileNameA(folder, "kml", 0, path) == 0)
        return std::string();
    return path;
}

// Kivo's environment with the progress file's name in it, as a block for CreateProcess.
std::string BatchEnvironment(const std::string& progressFile)
{
    std::string block;
    const size_t prefix = kProgressVariable.size();
    if (char* strings = GetEnvironmentStringsA()) {
        for (const char* v = strings; *v != '\0'; v += std::strlen(v) + 1) {
            if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, v, static_cast<int>(std::min(prefix, std::strlen(v))),
                               kProgressVariable.c_str(), static_cast<int>(prefix)) != CSTR_EQUAL)
                block.append(v).push_back('\0');
        }
        FreeEnvironmentStringsA(strings);
    }
    if (!progressFile.empty())
        block.append(kProgressVariable).append(progressFile).push_back('\0');
    block.push_back('\0');
    return block;
}

// The command interpreter, as the C library's system() finds it: COMSPEC, or else
// the system's own cmd.exe (never one in the game folder).
std::string CommandInterpreter()
{
    if (const char* comspec = std::getenv("COMSPEC"); comspec != nullptr && *comspec != '\0')
        return comspec;
    char folder[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryA(folder, sizeof folder);
    return std::string(folder, n < sizeof folder ? n : 0) + "\\cmd.exe";
}
}  // namespace

struct MapListBatch::Process {
    HANDLE job = nullptr;  // every process of the batch; closing it ends them
    HANDLE process = nullptr;
};

MapListBatch::MapListBatch(const std::string& script) : m_process(new Process), m_progressFile(MakeProgressFile())
{
    m_process->job = CreateJobObjectA(nullptr, nullptr);
    if (m_process->job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(m_process->job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    const std::string interpreter = CommandInterpreter();
    std::string commandLine = "\"" + interpreter + "\" /c " + script;
    std::string environment = BatchEnvironment(m_progressFile);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that nothing it starts escapes it.
    if (!CreateProcessA(interpreter.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        environment.data(), nullptr, &startup, &started))
        return;
    if (m_process->job != nullptr)
        AssignProcessToJobObject(m_process->job, started.hProcess);
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    m_process->process = started.hProcess;
}

// The zip has maplist.bat only for the game folder.
std::string InstalledMapListBatch()
{
    return {};
}

MapListBatch::~MapListBatch()
{
    Stop();
    if (m_process->job != nullptr)
        CloseHandle(m_process->job);
    if (!m_progressFile.empty())
        DeleteFileA(m_progressFile.c_str());
}

bool MapListBatch::WaitFor(unsigned milliseconds)
{
    if (m_process->process == nullptr)
        return true;
    if (WaitForSingleObject(m_process->process, milliseconds) == WAIT_TIMEOUT)
        return false;
    CloseHandle(m_process->process);
    m_process->process = nullptr;
    // A batch that ended by itself may leave programs it started running, as on Linux.
    if (m_process->job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        SetInformationJobObject(m_process->job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    return true;
}

void MapListBatch::Stop()
{
    if (m_process->process == nullptr)
        return;
    if (m_process->job != nullptr) {
        TerminateJobObject(m_process->job, 1);
        // Until every process of the job is gone, not only the interpreter.
        for (int i = 0; i < 500; ++i) {
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
            if (!QueryInformationJobObject(m_process->job, JobObjectBasicAccountingInformation, &accounting,
                                           sizeof accounting, nullptr) ||
                accounting.ActiveProcesses == 0)
                break;
            Sleep(10);
        }
    } else {
        TerminateProcess(m_process->process, 1);
    }
    WaitFor(INFINITE);
}
