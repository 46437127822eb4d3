// Start-up of the platform: the display, and Qt's application object.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "platform/qt/qt_platform.h"

using namespace kivo_qt;

bool KivoPlatformInit(int& argc, char** argv)
{
    // A probe connection stays open until Qt has its own: a server whose last client
    // just left resets and refuses connections meanwhile, which Qt would not survive.
    xcb_connection_t* probe = nullptr;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || *platform == '\0') {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            std::fprintf(stderr, "%s: cannot open the display: DISPLAY is not set\n", argv[0]);
            return false;
        }
        probe = ConnectDisplay();
        if (probe == nullptr) {
            std::fprintf(stderr, "%s: cannot open the display %s\n", argv[0], display);
            return false;
        }
        // X11 even under Wayland (XWayland): the global hot key needs it.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    static QApplication* app = new QApplication(argc, argv);
    static_cast<void>(app);
    if (probe != nullptr)
        DisconnectDisplay(probe);
    return true;
}
