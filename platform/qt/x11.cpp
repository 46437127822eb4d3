// Kivo and the X server itself: the check at start-up that the display answers.
#include <xcb/xcb.h>

#include "platform/qt/x11.h"

xcb_connection_t* kivo_qt::ConnectDisplay()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) == 0)
        return connection;
    xcb_disconnect(connection);
    return nullptr;
}

void kivo_qt::DisconnectDisplay(xcb_connection_t* connection) { xcb_disconnect(connection); }
