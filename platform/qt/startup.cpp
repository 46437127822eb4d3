// Start-up of the platform: the display, and Qt's application object, which
// lives as long as the entry function's KivoPlatform.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "platform/qt/qt_platform.h"

using namespace kivo_qt;

KivoPlatform::KivoPlatform(int& argc, char** argv)
{
    // A probe connection stays open until Qt has its own: a server whose last client
    // just left resets and refuses connections meanwhile, which Qt would not survive.
    xcb_connection_t* probe = nullptr;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || *platform == '\0') {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            std::fprintf(stderr, "%s: cannot open the display: DISPLAY is not set%s\n", argv[0],
                         OnWaylandDesktop() ? " (on a Wayland desktop Kivo needs XWayland)" : "");
            return;
        }
        probe = ConnectDisplay();
        if (probe == nullptr) {
            std::fprintf(stderr, "%s: cannot open the display %s\n", argv[0], display);
            return;
        }
        // X11 even under Wayland (XWayland): the global hot key needs it.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    m_application = new QApplication(argc, argv);
    if (probe != nullptr)
        DisconnectDisplay(probe);
}

KivoPlatform::~KivoPlatform()
{
    CloseWaylandClipboard();
    // Qt offers the clipboard's text to a clipboard manager as the application ends.
    delete static_cast<QApplication*>(m_application);
}
