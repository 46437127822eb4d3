// Tooltip controls: each tool is a rectangle of a window (or a whole window) and its
// text, shown by Qt's own tooltip while the pointer rests there.
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include <cstring>
#include <vector>

#include "platform/qt/controls.h"
#include "platform/qt/text.h"

namespace kivo_qt {

namespace {

struct Tool {
    UINT flags;
    HWND hwnd;
    UINT_PTR id;
    RECT rect;
    std::string text;
};

struct ToolTipData : ClassData {
    std::vector<Tool> tools;
};

// The tooltip control's own widget, never shown: it watches the help events of the
// windows its tools are on. Qt hands a child's unanswered help event on to its parent,
// in the parent's coordinates, as Win32 hands a static's mouse over to the dialog.
class ToolTipWatcher : public QWidget {
public:
    explicit ToolTipWatcher(Window* tip) : m_tip(tip) {}

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || m_tip->data == nullptr)
            return false;
        auto* widget = static_cast<QWidget*>(object);
        const HWND on = HandleOf(WindowOfWidget(widget));
        const auto* help = static_cast<QHelpEvent*>(event);
        for (const Tool& tool : m_tip->Data<ToolTipData>().tools) {
            const QRect rect =
                (tool.flags & TTF_IDISHWND) != 0
                    ? widget->rect()
                    : QRect(QPoint(tool.rect.left, tool.rect.top), QPoint(tool.rect.right - 1, tool.rect.bottom - 1));
            const HWND of = (tool.flags & TTF_IDISHWND) != 0 ? reinterpret_cast<HWND>(tool.id) : tool.hwnd;
            if (of == on && rect.contains(help->pos())) {
                QToolTip::showText(help->globalPos(), ToQt(tool.text), widget, rect);
                return true;
            }
        }
        return false;
    }

private:
    Window* m_tip;
};

}  // namespace

QWidget* CreateToolTip(Window* tip, QWidget*, const QRect&, int) { return new ToolTipWatcher(tip); }

LRESULT ToolTipProc(Window* tip, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto& tools = tip->Data<ToolTipData>().tools;
    switch (message) {
    case TTM_ADDTOOLA: {
        const auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
        Window* on = WindowOf((info->uFlags & TTF_IDISHWND) != 0 ? reinterpret_cast<HWND>(info->uId) : info->hwnd);
        if (on == nullptr || on->widget == nullptr)
            return FALSE;
        tools.push_back(
            Tool{info->uFlags, info->hwnd, info->uId, info->rect, info->lpszText != nullptr ? info->lpszText : ""});
        on->widget->installEventFilter(tip->widget);
        return TRUE;
    }
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(tools.size());
    case TTM_ENUMTOOLSA: {
        auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
        if (wParam >= tools.size() || info == nullptr)
            return FALSE;
        const Tool& tool = tools[wParam];
        info->uFlags = tool.flags;
        info->hwnd = tool.hwnd;
        info->uId = tool.id;
        info->rect = tool.rect;
        if (info->lpszText != nullptr)
            std::strcpy(info->lpszText, tool.text.c_str());
        return TRUE;
    }
    case TTM_SETMAXTIPWIDTH:
        return -1;  // Qt's tooltip wraps its text on its own
    default:
        return CommonMessage(tip, message, wParam, lParam);
    }
}

}  // namespace kivo_qt
