// The games Kivo finds on Windows.
#include <string.h>
#include <windows.h>

#include "launch/launch.h"
#include "platform/wide_path_win32.h"

bool IsProgramFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

const std::vector<std::string>& EngineNames()
{
    // oDFe (64-bit, Vulkan, 32-bit), Quake3e, ioquake3 (and its older name), as their releases name them.
    static const std::vector<std::string> names{"oDFe.x64",    "oDFe.vk.x64", "oDFe", "quake3e.x64",
                                                "quake3e-vulkan.x64", "ioquake3", "ioquake3.x86_64"};
    return names;
}

const std::vector<std::string>& EngineFixedPaths()
{
    static const std::vector<std::string> none;
    return none;
}

std::string WithExecutableSuffix(const std::string& path)
{
    const bool hasSuffix = path.size() >= 4 && _stricmp(path.c_str() + path.size() - 4, ".exe") == 0;
    return hasSuffix ? path : path + ".exe";
}
