// Kivo and the X server itself: the check at start-up that the display answers, and
// the keyboard's focus.
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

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

bool kivo_qt::InputFocus(unsigned long& window)
{
    // Only the display's windows: the offscreen platform gives the interface, and no connection.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")
                                       ? x11->connection()
                                       : nullptr;
    if (connection == nullptr)
        return false;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    if (reply == nullptr)
        return false;
    window = reply->focus;
    std::free(reply);
    return true;
}
