// For the tests: AssignProcessToJobObject as the system's, or refused as a job that
// allows no job within it refuses it, while g_refuseJobs is set. Defining the import's
// own pointer puts this in place of the system's for every call of this program.
#include <windows.h>

bool g_refuseJobs = false;

namespace {
BOOL WINAPI AssignOrRefuse(HANDLE job, HANDLE process)
{
    if (g_refuseJobs) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    using Assign = BOOL(WINAPI*)(HANDLE, HANDLE);
    static const Assign system = reinterpret_cast<Assign>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "AssignProcessToJobObject")));
    return system(job, process);
}
}  // namespace

extern "C" BOOL(WINAPI* __imp_AssignProcessToJobObject)(HANDLE, HANDLE);
BOOL(WINAPI* __imp_AssignProcessToJobObject)(HANDLE, HANDLE) = AssignOrRefuse;
