// The dialog tests' main: the platform, the common controls and the framework, then the tests.
#include <gtest/gtest.h>

#include "framework/afxwin.h"
#ifndef _WIN32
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
    // The choices the window menu remembers go where a player's own are not: on Linux
    // into each test's own home (tests/own_home.h), on Windows into a profile of the tests.
#ifdef _WIN32
    AfxGetApp()->m_strProfileName = "Kivo dialog tests";
    const int result = RUN_ALL_TESTS();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kivo dialog tests");
    return result;
#else
    return RUN_ALL_TESTS();
#endif
}
