// The hot key as a shortcut of the desktop, asked of its portal (portal_shortcut.cpp):
// the session on the bus, and which key the desktop gave. What becomes of the window
// and of the X11 grab is its holder's (hot_key.cpp), behind PortalClient.
#pragma once

#include <QString>

#include <memory>

#include "platform/winapi.h"

namespace kivo_qt {

// What the portal's session asks of the one who holds it.
class PortalClient {
public:
    // The desktop ran the shortcut.
    virtual void Pressed() = 0;
    // What became of the hot key, for the window's label; `key` as the desktop writes it.
    virtual void Tell(HotKeyState state, const QString& key) = 0;
    // The desktop gives no shortcut (`why`): the X11 grab instead, said once.
    virtual void FallBack(const QString& why) = 0;
    // The desktop's shortcut replaces the grab, or the one waiting for a key.
    virtual void DropFallBack() = 0;
    // Kivo's window as the portal names a parent ("x11:" and its X11 id); empty while it has none.
    virtual QString ParentWindow() const = 0;

protected:
    ~PortalClient() = default;
};

// One session with the desktop's portal; it is closed when its owner lets it go.
class PortalShortcut {
public:
    virtual ~PortalShortcut() = default;
    // Asks the portal for the shortcut `modifiers` and `key`. Null when another copy
    // of Kivo holds the hot key (said on standard error).
    static std::unique_ptr<PortalShortcut> Start(PortalClient& client, UINT modifiers, UINT key);
};

}  // namespace kivo_qt
