// The system's file chooser: GetOpenFileNameA on Qt's file dialog, which the desktop's
// own may stand in for.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/qt/text.h"
#include "platform/qt/window.h"
#include "platform/winapi.h"

using namespace kivo_qt;

namespace {
// OPENFILENAME's filter, pairs of a name and its patterns (";" between two) each
// ending in a zero, the last pair followed by another zero: as Qt's filters, "NAME (PATTERNS)".
QStringList NameFilters(const char* filter)
{
    QStringList filters;
    while (filter != nullptr && *filter != '\0') {
        const std::string_view name(filter);
        const char* patterns = filter + name.size() + 1;
        const std::string_view list(patterns);
        QString qtPatterns = ToQt(list);
        qtPatterns.replace(';', ' ');
        filters << ToQt(name) + " (" + qtPatterns + ")";
        filter = patterns + list.size() + 1;
    }
    return filters;
}
}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn)
{
    if (ofn == nullptr || ofn->lpstrFile == nullptr || ofn->nMaxFile == 0)
        return FALSE;
    Window* owner = WindowOf(ofn->hwndOwner);
    QFileDialog dialog(owner != nullptr ? owner->widget : nullptr,
                       ToQt(ofn->lpstrTitle != nullptr ? ofn->lpstrTitle : ""),
                       ToQt(ofn->lpstrInitialDir != nullptr ? ofn->lpstrInitialDir : ""));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode((ofn->Flags & OFN_FILEMUSTEXIST) != 0 ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // The filter's name says its patterns, as Windows shows it.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    const QStringList filters = NameFilters(ofn->lpstrFilter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= static_cast<DWORD>(filters.size()))
            dialog.selectNameFilter(filters[static_cast<qsizetype>(ofn->nFilterIndex) - 1]);
    }
    // Modal for the whole program, as the system's chooser is for its owner: no other
    // window of Kivo's takes input meanwhile.
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    if (WindowOf(ofn->hwndOwner) != nullptr && owner->widget != nullptr)
        QApplication::setActiveWindow(owner->widget);
    if (!chosen)
        return FALSE;
    const QByteArray path = QFile::encodeName(dialog.selectedFiles().front());
    // A buffer too small: its first two bytes say the size it needs, as on Windows.
    if (static_cast<DWORD>(path.size()) + 1 > ofn->nMaxFile) {
        if (ofn->nMaxFile >= 2) {
            const auto needed = static_cast<WORD>(std::min<qsizetype>(path.size() + 1, 0xFFFF));
            std::memcpy(ofn->lpstrFile, &needed, sizeof needed);
        }
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, path.constData(), static_cast<size_t>(path.size()) + 1);
    const qsizetype name = path.lastIndexOf('/') + 1;
    const qsizetype dot = path.lastIndexOf('.');
    ofn->nFileOffset = static_cast<WORD>(name);
    // No extension: the offset of the closing zero.
    ofn->nFileExtension = static_cast<WORD>(dot > name ? dot + 1 : path.size());
    return TRUE;
}
