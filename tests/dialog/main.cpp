#include <gtest/gtest.h>

#include "framework/afxwin.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    AfxWinInit(GetModuleHandleA(nullptr));
    return RUN_ALL_TESTS();
}
