// Opening the map list's files on Windows: regular files only, never waiting.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "maplist/maplist.h"
#include "platform/unique_handle_win32.h"
#include "platform/wide_path_win32.h"

OpenedFile OpenRegularFile(const char* name, bool* missing)
{
    if (missing != nullptr)
        *missing = false;
    // A folder does not open this way (access denied); a pipe or device is let go unread.
    const std::wstring path = SystemPath(name);
    UniqueHandle handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        const DWORD error = GetLastError();
        if (missing != nullptr && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
            // Missing only when the folder has no such entry: Wine reports a FIFO or a
            // socket there as not found, though it is listed.
            WIN32_FIND_DATAW entry;
            HANDLE found = FindFirstFileW(path.c_str(), &entry);
            *missing = found == INVALID_HANDLE_VALUE;
            if (found != INVALID_HANDLE_VALUE)
                FindClose(found);
        }
        return nullptr;
    }
    if (GetFileType(handle.get()) != FILE_TYPE_DISK)
        return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        return nullptr;
    handle.release();  // the descriptor owns it now
    std::FILE* file = _fdopen(fd, "rb");
    if (file == nullptr)
        _close(fd);
    return OpenedFile(file);
}
