// A native Wayland window that stands for the game in the Wayland test: it takes
// the focus and writes to the file it is given each character typed into it (other keys in braces: {Ctrl+Alt+S}), so
// the test knows where the keyboard is, and on Ctrl+V the clipboard's text in
// brackets, as the game pastes it. QT_QPA_PLATFORM=wayland.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>

namespace {
class FocusWindow : public QWidget {
public:
    explicit FocusWindow(const QString& log) : m_log(log)
    {
        m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        setWindowTitle(QStringLiteral("native game"));
        resize(400, 300);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Paste))
            m_log.write("[" + QGuiApplication::clipboard()->text().toUtf8() + "]");
        else if (!event->text().isEmpty() && event->text().at(0).isPrint())
            m_log.write(event->text().toUtf8());
        else if (event->key() != Qt::Key_Control && event->key() != Qt::Key_Alt && event->key() != Qt::Key_Shift)
            m_log.write("{" + QKeySequence(event->keyCombination()).toString().toUtf8() + "}");
    }

private:
    QFile m_log;
};
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    FocusWindow window(QString::fromLocal8Bit(argv[1]));
    window.show();
    return app.exec();
}
