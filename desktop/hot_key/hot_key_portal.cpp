// The hot key through the desktop's portal (GlobalShortcuts, on the session bus): the
// session from the request to the Activated signals, which works whatever window has
// the focus, and what KDE's shortcut service says of the key (Session); and its holder
// (PortalHotKey), which turns what the session learns into the window's messages and,
// where the portal cannot, falls back to the X11 grab.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QObject>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/hot_key/hot_key.h"
#include "desktop/hot_key/hot_key_linux.h"
#include "desktop/hot_key/portal_state.h"
#include "platform/qt/startup.h"
#include "platform/qt/system.h"
#include "platform/qt/window.h"
#include "platform/winapi.h"

using namespace kivo_desktop;
using kivo_qt::Say;

namespace {

// One entry of the portal's list of shortcuts (D-Bus a(sa{sv})): an id and its properties.
struct ShortcutEntry {
    QString id;
    QVariantMap properties;
};

}  // namespace

Q_DECLARE_METATYPE(ShortcutEntry)

namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const ShortcutEntry& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ShortcutEntry& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// The name the first copy of Kivo holds on the bus while it has the hot key.
const QString kBusName = QStringLiteral("org.kivo_launcher.kivo");
// Kivo has one hot key. The session's name stays the same from run to run, so that a
// desktop that keeps shortcuts per session (KDE Plasma) keeps the player's own key.
const QString kSessionToken = QStringLiteral("kivo");
const QString kShortcutId = QStringLiteral("pick-random-map");
const QString kShortcutDescription = QStringLiteral("Pick a random map");

// The shortcut trigger as the portal writes it ("CTRL+ALT+s").
QString PortalTrigger(UINT modifiers, UINT key)
{
    return QString::fromLatin1((modifiers & MOD_CONTROL) ? "CTRL+" : "") + ((modifiers & MOD_ALT) ? "ALT+" : "") +
           ((modifiers & MOD_SHIFT) ? "SHIFT+" : "") + QChar(static_cast<char>(key)).toLower();
}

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

// The session bus, or a connection that is not connected when there is none.
QDBusConnection SessionBus()
{
    return kivo_qt::HasSessionBus() ? QDBusConnection::sessionBus()
                                    : QDBusConnection(QStringLiteral("kivo-no-session-bus"));
}

// Why a call to the portal failed, in a player's words.
QString Failure(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
        return QStringLiteral("no desktop portal is installed");
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownObject:
    case QDBusError::InvalidArgs:
        return QStringLiteral("the desktop's portal has no global shortcuts");
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return QStringLiteral("the desktop's portal did not answer in time");
    case QDBusError::AccessDenied:
        return QStringLiteral("the desktop's portal refused: ") + error.message();
    default:
        if (error.name().startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn")))
            return QStringLiteral("the desktop's portal did not start");
        return error.message();
    }
}

// One session with the desktop's portal; it is closed when its owner lets it go.
class Session : public QObject {
    Q_OBJECT
public:
    Session(PortalClient& client, UINT modifiers, UINT key)
        : m_client(client), m_modifiers(modifiers), m_key(key), m_bus(SessionBus())
    {
    }

    ~Session() override
    {
        if (QCoreApplication::instance() == nullptr)
            return;  // at the program's very end, with the session bus gone
        if (!m_session.isEmpty()) {
            m_bus.call(QDBusMessage::createMethodCall(kPortalService, m_session, QStringLiteral("org.freedesktop.portal.Session"),
                                                      QStringLiteral("Close")),
                       QDBus::NoBlock);
        }
    }

    // Asks the portal for a session with the shortcut. Desktops that follow the portal's
    // first version register the shortcuts given with the session (KDE Plasma 5.27),
    // later ones those of BindShortcuts; Kivo gives them in both places. False when
    // another copy of Kivo holds the hot key: this one asks once that copy has gone.
    bool Begin()
    {
        if (!m_bus.isConnected()) {
            Move(PortalEvent::kCannot, QStringLiteral("there is no session bus"));
            return true;
        }
        // The desktop would run every copy's shortcut; like the X11 grab, only the first copy
        // has it. Its name on the bus goes with it, however it ends, and the bus says so.
        if (!m_bus.registerService(kBusName)) {
            const std::string name = HotKeyName(m_modifiers, m_key);
            Say("the hot key %s is not available (another copy of Kivo holds it); running without it", name.c_str());
            auto* first = new QDBusServiceWatcher(kBusName, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
            connect(first, &QDBusServiceWatcher::serviceUnregistered, this, [this, first, name] {
                if (!m_bus.registerService(kBusName))
                    return;  // a third copy was first
                first->deleteLater();
                Say("the other copy of Kivo has gone: the hot key %s is asked of the desktop", name.c_str());
                Follow();
            });
            return false;
        }
        Follow();
        return true;
    }

private:
    // The portal's session, asked for now and whenever the portal comes again.
    void Follow()
    {
        // A portal that stops (it crashed, or the desktop restarted it) takes the session
        // with it: Kivo asks the next one, which the bus starts on demand. A portal that
        // the desktop starts after Kivo gave up on it (none yet, or one not yet whole)
        // is asked when it takes its name.
        auto* watcher = new QDBusServiceWatcher(kPortalService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &Session::Lost);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &Session::Appeared);
        CreateSession();
    }

private slots:
    void Created(uint response, const QVariantMap& results)
    {
        if (response != 0) {
            Move(PortalEvent::kSessionRefused, response == 1 ? QStringLiteral("the desktop's portal was cancelled")
                                                             : QStringLiteral("the desktop's portal gave no session"));
            return;
        }
        m_session = results.value(QStringLiteral("session_handle")).toString();
        m_held.start();
        // The shortcut's presses, and the desktop's word when the player gives it another
        // key or none. Qt's bus connects a signal to a slot once: a later session's ask is a no-op.
        m_bus.connect(kPortalService, kPortalPath, kShortcutsInterface, QStringLiteral("Activated"), this,
                      SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        m_bus.connect(kPortalService, kPortalPath, kShortcutsInterface, QStringLiteral("ShortcutsChanged"), this,
                      SLOT(Changed(QDBusMessage)));
        m_bus.connect(kPortalService, m_session, QStringLiteral("org.freedesktop.portal.Session"),
                      QStringLiteral("Closed"), this, SLOT(Lost()));
        // An answer that came after Kivo gave up waiting, or from a portal that came
        // later: the desktop's shortcut replaces the grab, or the one waiting for a key.
        m_client.DropFallBack();
        Move(PortalEvent::kSessionGiven);
        m_said.reset();  // a new session: Kivo says what it gives, even the same key
        // A desktop that registered the shortcut with the session lists it already: asking
        // again would only open its settings.
        if (Report(results, false))
            return;
        QDBusMessage bind = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcutsInterface,
                                                           QStringLiteral("BindShortcuts"));
        bind << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(Shortcuts())
             << m_client.ParentWindow() << RequestOptions(QStringLiteral("kivo_bind"), SLOT(Bound(uint, QVariantMap)));
        Call(bind);
    }

    void Bound(uint response, const QVariantMap& results)
    {
        if (response == 1) {
            Say("the desktop's shortcut \"%s\" was declined; running without a hot key",
                qPrintable(kShortcutDescription));
            m_client.Tell(HOTKEY_NO_KEY, QString());
        } else if (response != 0) {
            Move(PortalEvent::kCannot, QStringLiteral("the desktop's portal did not bind the shortcut"));
        } else {
            Report(results, true);
        }
    }

    void Activated(const QDBusObjectPath& session, const QString& shortcut, qulonglong, const QVariantMap&)
    {
        if (!m_session.isEmpty() && session.path() == m_session && shortcut == kShortcutId)
            m_client.Pressed();
    }

    // The shortcuts of Kivo's session changed in the desktop's settings.
    void Changed(const QDBusMessage& message)
    {
        const QVariantList args = message.arguments();
        if (args.size() < 2 || args[0].value<QDBusObjectPath>().path() != m_session || m_session.isEmpty())
            return;
        Report({{QStringLiteral("shortcuts"), args[1]}}, true);
    }

    // The portal's name has an owner again: one that came after Kivo fell back is asked.
    void Appeared() { Move(PortalEvent::kPortalAppeared); }

    // The session ended without Kivo closing it.
    void Lost() { Move(PortalEvent::kSessionLost); }

private:
    static constexpr int kMaxRestarts = 3;
    static constexpr qint64 kSteadyMs = 60000;
    static constexpr int kServiceWaitMs = 2000;

    // Takes the state on by `event` and does the step it asks for; `why` says why Kivo falls back.
    void Move(PortalEvent event, const QString& why = QString())
    {
        const PortalMove move = NextPortalMove(m_state, event, !m_session.isEmpty(), m_restarts > 0);
        m_state = move.state;
        switch (move.step) {
        case PortalStep::kNone:
            break;
        case PortalStep::kFallBack:
            ++m_kdeAsks;  // an answer of KDE's shortcut service still to come no longer counts
            m_said.reset();
            m_client.FallBack(why);
            break;
        case PortalStep::kAskAnew:
            m_session.clear();
            if (m_held.elapsed() > kSteadyMs)
                m_restarts = 0;  // it served a good while: a new stop is no "keeps stopping"
            AskAgain();
            break;
        case PortalStep::kRetry:
            AskAgain();
            break;
        case PortalStep::kAskLate:
            m_restarts = 0;
            CreateSession();
            break;
        }
    }

    void AskAgain()
    {
        if (++m_restarts > kMaxRestarts) {
            Move(PortalEvent::kCannot, QStringLiteral("the desktop's portal keeps stopping"));
            return;
        }
        Say("the desktop's portal stopped; asking it again for the hot key");
        CreateSession();
    }

    void CreateSession()
    {
        QDBusMessage create = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kShortcutsInterface,
                                                             QStringLiteral("CreateSession"));
        // A token of its own for each request, so that no answer to an earlier one is taken for it.
        QVariantMap options =
            RequestOptions(QStringLiteral("kivo_create%1").arg(++m_requests), SLOT(Created(uint, QVariantMap)));
        options.insert(QStringLiteral("session_handle_token"), kSessionToken);
        options.insert(QStringLiteral("shortcuts"), QVariant::fromValue(Shortcuts()));
        create << options;
        Call(create);
    }

    QList<ShortcutEntry> Shortcuts() const
    {
        return {{kShortcutId,
                 {{QStringLiteral("description"), kShortcutDescription},
                  {QStringLiteral("preferred_trigger"), PortalTrigger(m_modifiers, m_key)}}}};
    }

    // The options of a call that answers through a Request object, with the handler of
    // its Response connected before the call, so that no answer can come first.
    QVariantMap RequestOptions(const QString& token, const char* slot)
    {
        QString sender = m_bus.baseService().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        m_bus.connect(kPortalService, QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token),
                      kRequestInterface, QStringLiteral("Response"), this, slot);
        return {{QStringLiteral("handle_token"), token}};
    }

    void Call(const QDBusMessage& message)
    {
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            call->deleteLater();
            if (call->isError())
                Move(PortalEvent::kCallFailed, Failure(call->error()));
        });
    }

    // Says which key the desktop gave the shortcut; false when the list lacks it. What
    // KDE's shortcut service says of it comes later: the dialog never waits for it.
    bool Report(const QVariantMap& results, bool bound)
    {
        const QVariant list = results.value(QStringLiteral("shortcuts"));
        if (!list.canConvert<QDBusArgument>())
            return false;
        for (const ShortcutEntry& s : qdbus_cast<QList<ShortcutEntry>>(list.value<QDBusArgument>())) {
            if (s.id != kShortcutId)
                continue;
            // KDE's portal names the key Kivo asked for even when its shortcut service
            // gave it to another action: that service says which key is Kivo's.
            const int ask = ++m_kdeAsks;  // a later report overtakes one still waiting
            AskKdeKey(s.properties.value(QStringLiteral("trigger_description")).toString(),
                      [this, ask](const QString& trigger) {
                          if (ask == m_kdeAsks)
                              Announce(trigger);
                      });
            return true;
        }
        if (bound)
            Say("the desktop bound no key to \"%s\"", qPrintable(kShortcutDescription));
        return false;
    }

    // Says the key the desktop gave, once, and shows it in the label.
    void Announce(const QString& trigger)
    {
        if (m_said == trigger)
            return;  // no change
        m_said = trigger;
        if (trigger.isEmpty()) {
            Say("the desktop has no key for \"%s\" yet; set one in its shortcut settings",
                qPrintable(kShortcutDescription));
            m_client.Tell(HOTKEY_NO_KEY, QString());
        } else {
            Say("the hot key is %s, a shortcut of the desktop (\"%s\")", qPrintable(trigger),
                qPrintable(kShortcutDescription));
            m_client.Tell(HOTKEY_IN_FORCE, trigger);
        }
    }

    // A call to KDE's shortcut service, answered in `then` on the dialog's thread (an error
    // or no answer within the wait too): the service may be slow or hang, and the window
    // must not wait with it.
    void AskKdeService(const QString& path, const QString& interface, const QString& method, const QVariantList& args,
                       std::function<void(const QDBusMessage&)> then)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), path, interface, method);
        message.setArguments(args);
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kServiceWaitMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [then = std::move(then)](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    then(call->reply());
                });
    }

    // Gives `done` the key KDE's shortcut service holds for Kivo's shortcut ("Ctrl+Alt+S",
    // empty for none), where that service runs; else the portal's own `trigger`. The
    // component that KDE's portal made for Kivo's session is the one with Kivo's shortcut.
    void AskKdeKey(const QString& trigger, std::function<void(const QString&)> done)
    {
        const QString accel = QStringLiteral("org.kde.KGlobalAccel");
        AskKdeService(QStringLiteral("/kglobalaccel"), accel, QStringLiteral("allComponents"), {},
                      [this, trigger, done, accel](const QDBusMessage& components) {
            if (components.type() != QDBusMessage::ReplyMessage || components.arguments().isEmpty()) {
                done(trigger);  // not KDE, or its service does not answer: the portal's word
                return;
            }
            const auto paths = qdbus_cast<QList<QDBusObjectPath>>(components.arguments().at(0));
            // Each component is asked for its shortcuts; the last answer without Kivo's gives the portal's word.
            auto left = std::make_shared<int>(static_cast<int>(paths.size()));
            if (*left == 0)
                done(trigger);
            for (const QDBusObjectPath& path : paths) {
                AskKdeService(path.path(), QStringLiteral("org.kde.kglobalaccel.Component"),
                              QStringLiteral("shortcutNames"), {},
                              [this, trigger, done, accel, left, path](const QDBusMessage& names) {
                    const bool ours = !names.arguments().isEmpty() &&
                                      names.arguments().at(0).toStringList().contains(kShortcutId);
                    if (!ours) {
                        if (--*left == 0)
                            done(trigger);
                        return;
                    }
                    *left = -1;  // found: the others' answers no longer count
                    const QString component = path.path().section(QLatin1Char('/'), -1);
                    AskKdeService(QStringLiteral("/kglobalaccel"), accel, QStringLiteral("shortcut"),
                                  {QStringList{component, kShortcutId, QString(), QString()}},
                                  [trigger, done](const QDBusMessage& keys) {
                        if (keys.type() != QDBusMessage::ReplyMessage || keys.arguments().isEmpty()) {
                            done(trigger);
                            return;
                        }
                        const QList<int> held = qdbus_cast<QList<int>>(keys.arguments().at(0));
                        done(held.isEmpty() || held.first() == 0
                                 ? QString()
                                 : QKeySequence(held.first()).toString(QKeySequence::PortableText));
                    });
                });
            }
        });
    }

    PortalClient& m_client;
    UINT m_modifiers;
    UINT m_key;
    QDBusConnection m_bus;
    QString m_session;
    PortalState m_state = PortalState::kPortal;
    int m_restarts = 0;             // the portal's stops in a row
    int m_requests = 0;             // for a handle token of each request's own
    QElapsedTimer m_held;           // since the session began
    std::optional<QString> m_said;  // the key Kivo last named (empty: none yet)
    int m_kdeAsks = 0;              // reports that asked KDE's shortcut service
};

// A window's hot key held through the desktop's portal, with the X11 grab where the
// portal cannot give it.
class PortalHotKey final : public HotKeyHold, public PortalClient {
public:
    PortalHotKey(HWND hwnd, int id, UINT modifiers, UINT key)
        : m_hwnd(hwnd), m_id(id), m_modifiers(modifiers), m_key(key)
    {
    }

    ~PortalHotKey() override
    {
        m_session.reset();
        m_grab.reset();  // also one kept for a keyboard map that had no key for it
    }

    // False when another copy of Kivo holds the hot key (asked for once it has gone). The portal answers later.
    bool Start()
    {
        static const bool registered = [] {
            qDBusRegisterMetaType<ShortcutEntry>();
            qDBusRegisterMetaType<QList<ShortcutEntry>>();
            return true;
        }();
        static_cast<void>(registered);
        m_session = std::make_unique<Session>(*this, m_modifiers, m_key);
        return m_session->Begin();
    }

private:
    void Pressed() override
    {
        PostMessageA(m_hwnd, WM_HOTKEY, static_cast<WPARAM>(m_id), MAKELPARAM(m_modifiers, m_key));
    }

    void Tell(HotKeyState state, const QString& key) override
    {
        const QByteArray name = key.toUtf8();
        SendMessageA(m_hwnd, WM_HOTKEY_STATE, state, key.isEmpty() ? 0 : reinterpret_cast<LPARAM>(name.constData()));
    }

    // The X11 grab instead, which works while an X11 window has the focus. One line says which.
    void FallBack(const QString& why) override
    {
        const std::string name = HotKeyName(m_modifiers, m_key);
        std::string reason;
        bool inForce = false;
        m_grab = GrabOnX11(m_hwnd, m_id, m_modifiers, m_key, inForce, &reason);
        if (inForce) {
            Say("the desktop gave no global shortcut (%s); the hot key %s works only while an X11 window "
                "has the focus", qPrintable(why), name.c_str());
            Tell(HOTKEY_IN_FORCE, QString());
        } else {
            Say("the desktop gave no global shortcut (%s), and the hot key %s is not available on X11 "
                "either (%s); running without it", qPrintable(why), name.c_str(), reason.c_str());
            Tell(HOTKEY_TAKEN, QString());
        }
    }

    void DropFallBack() override { m_grab.reset(); }

    QString ParentWindow() const override
    {
        const kivo_qt::Window* w = kivo_qt::WindowOf(m_hwnd);
        if (w == nullptr || w->widget == nullptr)
            return QString();
        return QStringLiteral("x11:") + QString::number(w->widget->window()->winId(), 16);
    }

    HWND m_hwnd;
    int m_id;
    UINT m_modifiers;
    UINT m_key;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<HotKeyHold> m_grab;  // the X11 grab the portal fell back to
};

}  // namespace

std::unique_ptr<HotKeyHold> kivo_desktop::HoldThroughPortal(HWND hwnd, int id, UINT modifiers, UINT key, bool& asked)
{
    auto hotKey = std::make_unique<PortalHotKey>(hwnd, id, modifiers, key);
    asked = hotKey->Start();
    return hotKey;
}

#include "hot_key_portal.moc"
