// A Wayland desktop (wayland.cpp): the only file that speaks Wayland.
#pragma once

#include <QString>

namespace kivo_qt {

// Whether Kivo runs on a Wayland desktop (WAYLAND_DISPLAY names it), its window on XWayland.
bool OnWaylandDesktop();
// The type that marks Kivo's text on the X11 selections, so that Kivo knows it when
// XWayland brings it to the Wayland desktop's clipboard.
inline constexpr char kCarriedType[] = "application/x-kivo-pick";
// Puts the text on the clipboard and primary selection of the Wayland desktop that
// WAYLAND_DISPLAY names, for its native windows, unless XWayland brings it there from
// the X11 selections (`x11Changed`: Kivo just put it there); false where there is no
// such desktop or it offers no clipboard-manager protocol (said once on standard error).
bool OfferToWaylandClipboard(const QString& text, bool x11Changed);
void CloseWaylandClipboard();

}  // namespace kivo_qt
