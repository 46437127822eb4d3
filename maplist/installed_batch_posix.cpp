// The installed maplist.bat, on a POSIX system.
#include <filesystem>
#include <string>
#include <system_error>

#include "files/file.h"
#include "maplist/batch.h"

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
