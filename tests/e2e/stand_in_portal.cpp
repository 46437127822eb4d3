// A desktop portal with global shortcuts, and a KDE shortcut service that never
// answers, on the session bus it is started on. The portal gives Kivo's session,
// with Ctrl+Alt+S bound, on a line "answer" on standard input ("session PATH" on
// standard output once asked, at once when started with --at-once), and runs the
// shortcut on a line "activate"; every call to the shortcut service is said on
// standard output ("asked kde METHOD") and left waiting. "ready" once both names are held.
//   stand_in_portal [--at-once] [--no-kde]   (--no-kde: no shortcut service at all)
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

struct Shortcut {
    QString id;
    QVariantMap properties;
};

}  // namespace

Q_DECLARE_METATYPE(Shortcut)

QDBusArgument& operator<<(QDBusArgument& argument, const Shortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Shortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

void Say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Every object of the bus's one connection: the portal's answers, the service's silence.
class Objects : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
    {
        if (message.path() != kPortalPath) {
            Say(QStringLiteral("asked kde ") + message.member());
            return true;  // taken, and never answered
        }
        const QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QVariantList args = message.arguments();
        if (message.member() != QLatin1String("CreateSession") || args.isEmpty()) {
            bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                              QStringLiteral("only CreateSession")));
            return true;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(args.at(0));
        const QString request = QStringLiteral("%1/request/%2/%3")
                                    .arg(kPortalPath, sender, options.value(QStringLiteral("handle_token")).toString());
        m_session = QStringLiteral("%1/session/%2/%3")
                        .arg(kPortalPath, sender, options.value(QStringLiteral("session_handle_token")).toString());
        bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        // The session comes with its shortcut bound, as the portal's first version gives it.
        const QList<Shortcut> shortcuts{
            {QStringLiteral("pick-random-map"),
             {{QStringLiteral("trigger_description"), QStringLiteral("Ctrl+Alt+S")}}}};
        QDBusMessage response =
            QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        response << 0u
                 << QVariantMap{{QStringLiteral("session_handle"), m_session},
                                {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}};
        m_response = response;
        Say(QStringLiteral("session ") + m_session);
        if (m_atOnce)
            Answer(bus);
        return true;
    }

    void Answer(QDBusConnection bus) const
    {
        if (m_response.type() == QDBusMessage::SignalMessage)  // none before Kivo asked
            bus.send(m_response);
    }

    // The desktop runs Kivo's shortcut, as when the player presses its key.
    void Activate(QDBusConnection bus) const
    {
        QDBusMessage activated = QDBusMessage::createSignal(kPortalPath, kShortcuts, QStringLiteral("Activated"));
        activated << QVariant::fromValue(QDBusObjectPath(m_session)) << QStringLiteral("pick-random-map")
                  << qulonglong(0) << QVariantMap();
        bus.send(activated);
    }

    bool m_atOnce = false;

private:
    QString m_session;
    QDBusMessage m_response;  // the session's, until the test lets it go
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    Objects objects;
    const bool kde = !app.arguments().contains(QStringLiteral("--no-kde"));
    objects.m_atOnce = app.arguments().contains(QStringLiteral("--at-once"));
    if (!bus.registerVirtualObject(kPortalPath, &objects) ||
        (kde && !bus.registerVirtualObject(QStringLiteral("/kglobalaccel"), &objects)) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) ||
        (kde && !bus.registerService(QStringLiteral("org.kde.kglobalaccel")))) {
        std::fprintf(stderr, "stand_in_portal: the session bus refused its objects or names\n");
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char line[64] = {};
        const ssize_t n = read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0)
            input.setEnabled(false);  // no more lines: the portal stays, as it is
        else if (std::strncmp(line, "answer", 6) == 0)
            objects.Answer(bus);
        else
            objects.Activate(bus);
    });
    Say(QStringLiteral("ready"));
    return app.exec();
}
