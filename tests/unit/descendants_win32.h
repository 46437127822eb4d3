// The processes descended from a process, found from a snapshot of all (Windows only).
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <vector>

// The ids of the processes below `root`; with `onlyChildrenNamed`, only the children of that
// file name and what descends from them.
inline std::vector<DWORD> Descendants(DWORD root, const char* onlyChildrenNamed = nullptr)
{
    std::vector<PROCESSENTRY32> all;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        all.push_back(entry);
    CloseHandle(snapshot);
    std::vector<DWORD> found;
    for (const PROCESSENTRY32& p : all) {
        if (p.th32ParentProcessID == root && p.th32ProcessID != root &&
            (onlyChildrenNamed == nullptr || lstrcmpiA(p.szExeFile, onlyChildrenNamed) == 0))
            found.push_back(p.th32ProcessID);
    }
    for (size_t i = 0; i < found.size(); ++i) {
        for (const PROCESSENTRY32& p : all) {
            if (p.th32ParentProcessID == found[i])
                found.push_back(p.th32ProcessID);
        }
    }
    return found;
}
