// The dialog tests' main: the platform, the common controls and the framework, then the tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/afxwin.h"
#include "tests/unit/temp_file.h"
#ifndef _WIN32
#include <cstdlib>

#include "platform/qt/kivo_platform.h"
#endif

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
#ifndef _WIN32
    KivoPlatform platform(argc, argv);
    if (!platform)
        return 1;
#endif
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    AfxWinInit(GetModuleHandleA(nullptr));
    // The choices the window menu remembers go where a player's own are not.
#ifdef _WIN32
    AfxGetApp()->m_strProfileName = "Kivo dialog tests";
    const int result = RUN_ALL_TESTS();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kivo dialog tests");
#else
    const std::filesystem::path config = NewTempFolder("kivo-dialog-config-");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(config);
#endif
    return result;
}
