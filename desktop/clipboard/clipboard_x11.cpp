// The clipboard on X11: both selections, through Qt's clipboard, and on a Wayland
// desktop the desktop's own two as well (clipboard_wayland.cpp).
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <string>

#include "desktop/clipboard/clipboard.h"
#include "desktop/clipboard/clipboard_wayland.h"
#include "platform/qt/text.h"

using kivo_qt::FromQt;
using kivo_qt::ToQt;

namespace kivo_desktop {

namespace {
std::string g_lastSet;  // the bytes Kivo last put on the clipboard

// Whether both selections still hold the text of these bytes, the last that Kivo put there.
bool StillOurs(const std::string& bytes)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = ToQt(bytes);
    return bytes == g_lastSet && clipboard->text(QClipboard::Clipboard) == text &&
           (!clipboard->supportsSelection() || clipboard->text(QClipboard::Selection) == text);
}

// Puts the text on one X11 selection, marked as Kivo's for the Wayland desktop's side.
void SetSelection(const std::string& bytes, QClipboard::Mode mode)
{
    auto* data = new QMimeData;
    data->setText(ToQt(bytes));
    data->setData(QString::fromLatin1(kCarriedType), QByteArray::fromStdString(bytes));
    QGuiApplication::clipboard()->setMimeData(data, mode);
}
}  // namespace

void SetClipboardText(const std::string& bytes)
{
    // The same text again while Kivo still serves it (the hot key's pass copies its pick,
    // then the hot key copies the selection) is no new change: one copy per pass.
    const bool changed = !StillOurs(bytes);
    if (changed) {
        // Both selections: some builds of the game paste from PRIMARY, others from CLIPBOARD.
        SetSelection(bytes, QClipboard::Clipboard);
        if (QGuiApplication::clipboard()->supportsSelection())
            SetSelection(bytes, QClipboard::Selection);
        g_lastSet = bytes;
    }
    // A native Wayland game sees the X11 selections only while an X11 window has the
    // focus; the desktop's own selections get the text too (once, while they keep it).
    OfferToWaylandClipboard(ToQt(bytes), changed);
}

std::string ClipboardText()
{
    return StillOurs(g_lastSet) ? g_lastSet : FromQt(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void ClearClipboard()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    g_lastSet.clear();
}

}  // namespace kivo_desktop
