// The main dialog with resources that lack the window menu's About text.
#include <gtest/gtest.h>

#include "tests/dialog/harness.h"

TEST(MainDialogWithoutAboutText, LeavesTheWindowMenuAsItWas)
{
    TestKivoDlg dlg;
    dlg.Run({[](HWND dialog) {
        const int count = GetMenuItemCount(GetSystemMenu(dialog, FALSE));
        // The system's own menu, as it is without any change: neither separator nor entry was added.
        GetSystemMenu(dialog, TRUE);
        EXPECT_EQ(GetMenuItemCount(GetSystemMenu(dialog, FALSE)), count);
    }});
}
