// How many descriptors (POSIX) or handles (Windows) this process holds: a test that
// starts processes checks that it gives back every one it took.
#pragma once

#include <cstddef>

#ifdef _WIN32
#include <windows.h>
#include <winternl.h>

#include <vector>

inline size_t OpenHandles()
{
    // GetProcessHandleCount answers 0 under Wine; the system's list of every open
    // handle is kept there too.
    struct Entry {
        void* object;
        ULONG_PTR process;
        ULONG_PTR value;
        ULONG access;
        USHORT creatorBackTrace;
        USHORT objectType;
        ULONG attributes;
        ULONG reserved;
    };
    struct List {
        ULONG_PTR count;
        ULONG_PTR reserved;
        Entry entries[1];
    };
    constexpr auto kExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);
    constexpr NTSTATUS kTooSmall = static_cast<NTSTATUS>(0xC0000004L);
    std::vector<ULONG_PTR> buffer(1 << 16);
    ULONG needed = 0;
    NTSTATUS status;
    while ((status = NtQuerySystemInformation(kExtendedHandleInformation, buffer.data(),
                                              static_cast<ULONG>(buffer.size() * sizeof(ULONG_PTR)), &needed)) == kTooSmall)
        buffer.resize(buffer.size() * 2 + needed / sizeof(ULONG_PTR));
    if (status != 0)
        return 0;
    const List& list = *reinterpret_cast<const List*>(buffer.data());
    size_t ours = 0;
    for (ULONG_PTR i = 0; i < list.count; ++i)
        ours += list.entries[i].process == GetCurrentProcessId();
    return ours;
}
#else
#include <filesystem>

inline size_t OpenHandles()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}
#endif
