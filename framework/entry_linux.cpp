// The program's entry on Linux.
#include "framework/afxwin.h"

int main(int argc, char** argv)
{
    if (!KivoPlatformInit(argc, argv))
        return 1;
    return AfxWinMain(GetModuleHandleA(nullptr));
}
