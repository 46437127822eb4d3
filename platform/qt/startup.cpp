// Start-up of the platform: the display, and Qt's application object, which
// lives as long as the entry function's KivoPlatform.
#include <QApplication>
#include <QDBusConnection>

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/qt/kivo_platform.h"
#include "platform/qt/startup.h"
#include "platform/qt/x11.h"
#include "platform/tell_player.h"
#include "platform/winapi.h"

using namespace kivo_qt;

bool kivo_qt::HasSessionBus()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat socket {};
    return (address != nullptr && *address != '\0') ||
           (runtime != nullptr && *runtime != '\0' && stat((std::string(runtime) + "/bus").c_str(), &socket) == 0 &&
            S_ISSOCK(socket.st_mode));
}

bool KivoPlatform::OnDisplay()
{
    const char* named = std::getenv("QT_QPA_PLATFORM");
    if (named == nullptr || *named == '\0')
        return true;
    // A list such as "wayland;xcb": any X11 or Wayland entry means the player's desktop.
    for (const char* entry = named; *entry != '\0';) {
        const size_t length = std::strcspn(entry, ";");
        if ((length == 3 && std::strncmp(entry, "xcb", 3) == 0) || std::strncmp(entry, "wayland", 7) == 0)
            return true;
        entry += length + (entry[length] == ';' ? 1 : 0);
    }
    return false;
}

namespace {
// Without a session bus, the first use of it by Qt (its accessibility bridge, at the first
// change of a control's text) would have D-Bus start one through the X server, which
// outlives Kivo, and wait for it. Qt keeps its first connection to the session bus for the
// whole run: made now to an address that does not exist, it stays unconnected, so that
// accessibility and the desktop's portal stay off. The variable is set only while that
// connection is made, before anything is started, and is put back as it was.
void KeepOffAbsentSessionBus()
{
    if (HasSessionBus())
        return;
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string was = given != nullptr ? given : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    static_cast<void>(QDBusConnection::sessionBus());
    if (given != nullptr)
        setenv("DBUS_SESSION_BUS_ADDRESS", was.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// Qt waits for ever on a thread of its own that could not be started (its X
// connection's reader, the session bus's): with no thread to be had (the user's limit
// of processes reached) Kivo says so and ends, as it has nothing to save. Qt's other
// messages go on as before.
QtMessageHandler g_qtMessages = nullptr;

void EndWhenQtHasNoThread(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QLatin1String failed("QThread::start: Thread creation error");
    if (message.startsWith(failed)) {
        TellPlayer("cannot go on without a thread of its own" + message.mid(failed.size()).toStdString());
        std::_Exit(1);
    }
    g_qtMessages(type, context, message);
}

// Qt's first measure of a text loads the font configuration (its files and the font
// caches, a few milliseconds of the start-up) on the main thread. Loaded on a thread
// of its own while Qt loads its platform and connects to the display, it is there
// when the window is made; it lasts until the end of the run, as Qt's own would. The
// thread is joined before Qt can ask for fonts; a thread that cannot be started
// leaves the loading to Qt.
class FontConfigurationLoad {
public:
    FontConfigurationLoad()
    {
        try {
            m_thread = std::thread([] { FcInit(); });
        } catch (const std::system_error&) {
        }
    }
    ~FontConfigurationLoad()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    FontConfigurationLoad(const FontConfigurationLoad&) = delete;
    FontConfigurationLoad& operator=(const FontConfigurationLoad&) = delete;

private:
    std::thread m_thread;
};
}  // namespace

KivoPlatform::KivoPlatform(int& argc, char** argv)
{
    g_qtMessages = qInstallMessageHandler(&EndWhenQtHasNoThread);
    // Not without a display to open: a start without DISPLAY says just that.
    std::optional<FontConfigurationLoad> fonts;
    // A probe connection stays open until Qt has its own: a server whose last client
    // just left resets and refuses connections meanwhile, which Qt would not survive.
    xcb_connection_t* probe = nullptr;
    if (OnDisplay()) {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            TellPlayer(std::string("cannot open the display: DISPLAY is not set") +
                       (OnWaylandDesktop() ? " (on a Wayland desktop Kivo needs XWayland)" : ""));
            return;
        }
        fonts.emplace();
        probe = ConnectDisplay();
        if (probe == nullptr) {
            fonts.reset();  // fontconfig's own lines, if any, are whole before Kivo's
            TellPlayer(std::string("cannot open the display ") + display);
            return;
        }
        // X11 even under Wayland (XWayland), as the application's own argument: the
        // global hot key needs it, and the programs Kivo starts get the environment
        // as Kivo got it.
        static char option[] = "-platform";
        static char xcb[] = "xcb";
        static char* arguments[] = {argv[0], option, xcb, nullptr};
        static int count = 3;
        m_application = new QApplication(count, arguments);
        DisconnectDisplay(probe);
    } else {
        fonts.emplace();
        m_application = new QApplication(argc, argv);
    }
    // Joined before Kivo changes the environment, which fontconfig reads as it loads.
    fonts.reset();
    KeepOffAbsentSessionBus();
}

KivoPlatform::~KivoPlatform()
{
    // Qt offers the clipboard's text to a clipboard manager as the application ends.
    delete static_cast<QApplication*>(m_application);
}
