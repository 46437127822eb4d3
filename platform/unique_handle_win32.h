// A kernel object's handle, closed when its owner goes. The system's functions say
// "none" in two ways (null from CreateProcess and CreateJobObject, INVALID_HANDLE_VALUE
// from CreateFile): both are none here. Included only by the Windows files.
#pragma once

#include <windows.h>

#include "platform/unique_owner.h"

struct HandleTraits {
    using Value = HANDLE;
    static constexpr HANDLE kNone = nullptr;
    static bool Valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE handle) { CloseHandle(handle); }
};
using UniqueHandle = UniqueOwner<HandleTraits>;
