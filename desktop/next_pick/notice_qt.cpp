// The notice of a `kivo --next` that made no pick, on Qt and X11 (notice.h).
#include "desktop/next_pick/notice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "desktop/next_pick/socket_place.h"
#include "platform/unique_fd_posix.h"

namespace {

// Held while the notice is up. A file locked next to the socket of `kivo --next`, in a
// folder of this user's alone, so that nobody else can take it; the lock goes with the
// process however it ends. Where there is no such folder, a name of this user's and
// display's in the abstract socket namespace stands in. False when another holds it.
bool FirstNoticeUp(UniqueFd& held)
{
    const kivo_desktop::SocketPlace place = kivo_desktop::FindSocketPlace(true);
    if (!place.path.empty()) {
        held.reset(open((place.path + ".notice").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        return !held || flock(held.get(), LOCK_EX | LOCK_NB) == 0;
    }
    const char* display = std::getenv("DISPLAY");
    const std::string name = ("kivo-next-notice-" + std::to_string(getuid()) + "-" +
                              kivo_desktop::DisplayKey(display != nullptr ? display : ""))
                                 .substr(0, 100);
    held.reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // the first byte 0: abstract
    return !held || bind(held.get(), reinterpret_cast<const sockaddr*>(&address),
                         static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0;
}

// A click anywhere on the notice closes it; closed, the program's wait ends.
class Notice : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent*) override { close(); }
    void closeEvent(QCloseEvent*) override { QCoreApplication::quit(); }
};

}  // namespace

bool ShowLoneNotice(const std::string& text)
{
    UniqueFd held;
    if (!FirstNoticeUp(held))
        return false;
    // A tool window over the others that the window manager neither activates nor gives
    // the focus to, and that Qt does not activate itself where no window manager runs.
    Notice notice(nullptr,
                  Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    notice.setAttribute(Qt::WA_ShowWithoutActivating);
    notice.setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    notice.setWindowTitle(QStringLiteral("Kivo"));
    notice.setObjectName(QStringLiteral("notice"));
    notice.setStyleSheet(QStringLiteral("#notice { border: 1px solid palette(mid); background: palette(window); }"));
    auto* layout = new QVBoxLayout(&notice);
    layout->setContentsMargins(14, 10, 14, 10);
    auto* caption = new QLabel(QStringLiteral("<b>Kivo</b>"), &notice);
    auto* body = new QLabel(QString::fromStdString(text), &notice);
    body->setTextFormat(Qt::PlainText);  // a folder's name may hold a '<'
    body->setWordWrap(true);
    body->setFixedWidth(360);
    layout->addWidget(caption);
    layout->addWidget(body);
    notice.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        notice.move(area.right() - notice.width() - 16, area.top() + 16);
    }
    QTimer::singleShot(kNoticeSeconds * 1000, &notice, &QWidget::close);
    notice.show();
    QApplication::exec();
    return true;
}
