// The program's entry on Linux.
#include "framework/afxwin.h"

int main(int argc, char** argv)
{
    KivoPlatform platform(argc, argv);
    if (!platform)
        return 1;
    return AfxWinMain(GetModuleHandleA(nullptr));
}
