// Which of the logo's pictures fits its box.
#pragma once

#include "platform/winapi.h"
#include "res/resource.h"

// The box the logo's picture has in the template, in dialog units.
constexpr int kLogoBoxWidth = 102;
constexpr int kLogoBoxHeight = 69;

// The logo drawn for the box its picture has in the template, 102 by 69 dialog units:
// 153 by 112 pixels at 96 dots per inch, and drawn again for 144 and 192. The one
// whose height is nearest the box's height in pixels.
inline int LogoForBoxHeight(int pixels)
{
    return pixels < (112 + 168) / 2 ? IDB_LOGO : pixels < (168 + 224) / 2 ? IDB_LOGO_144 : IDB_LOGO_192;
}

// Shows in the dialog's pictures the logo drawn nearest its scale (dialog units follow
// the screen's scale, a picture's bitmap keeps its pixels).
void ShowLogoAtDialogScale(HWND dialog);

// The dialog's first picture (a bitmap static): the main dialog's logo. Null when it has none.
HWND FirstPicture(HWND dialog);
