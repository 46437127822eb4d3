// A Wayland desktop's own clipboard (clipboard_wayland.cpp): the only file that speaks Wayland.
#pragma once

#include <QString>

namespace kivo_desktop {

// The type that marks Kivo's text on the X11 selections, so that Kivo knows it when
// XWayland brings it to the Wayland desktop's clipboard.
inline constexpr char kCarriedType[] = "application/x-kivo-pick";
// Puts the text on the clipboard and primary selection of the Wayland desktop that
// WAYLAND_DISPLAY names, for its native windows, unless XWayland brings it there from
// the X11 selections (`x11Changed`: Kivo just put it there); false where there is no
// such desktop or it offers no clipboard-manager protocol (said once on standard error).
// The connection lasts until Qt's application object goes.
bool OfferToWaylandClipboard(const QString& text, bool x11Changed);

}  // namespace kivo_desktop
