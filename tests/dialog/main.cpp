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
    return RUN_ALL_TESTS();
}
