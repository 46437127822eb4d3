// The window core (window.cpp): the record behind each HWND, the window classes,
// and what every window does.
#pragma once

#include <QRect>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winapi.h"

class QEventLoop;
class QWidget;

namespace kivo_qt {

struct Window;
struct Menu;  // menus.h

// What a class keeps for each of its windows beyond the common record.
struct ClassData {
    virtual ~ClassData() = default;
};

// A window class: its window procedure, and for a control the making of its Qt widget.
struct WindowClass {
    const char* name;
    LRESULT (*proc)(Window* w, UINT message, WPARAM wParam, LPARAM lParam);
    // Makes the widget of a control of this class in `parent`, placed at `rect`.
    QWidget* (*create)(Window* c, QWidget* parent, const QRect& rect, int textOrdinal);
};

struct Window {
    const WindowClass* wc = nullptr;
    std::string cls;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    Window* parent = nullptr;
    Window* owner = nullptr;
    std::vector<Window*> children;
    std::string text;
    QWidget* widget = nullptr;
    DWORD thread = 0;
    HICON icon = nullptr;  // a dialog's big icon, or a static control's picture
    std::unique_ptr<ClassData> data;

    // A dialog.
    DLGPROC proc = nullptr;
    LONG_PTR user = 0;
    LONG_PTR msgResult = 0;
    int defId = 0;  // the control the dialog manager last moved the focus to, for Enter
    bool ended = false;
    INT_PTR result = 0;
    std::unique_ptr<QEventLoop> loop;
    std::unique_ptr<Menu> systemMenu;
    int baseX = 6;
    int baseY = 13;

    Window();
    ~Window();
    template <class T>
    T& Data()
    {
        if (!data)
            data = std::make_unique<T>();
        return static_cast<T&>(*data);
    }
};

// The window behind a handle; null when it is not (or no longer) a window.
Window* WindowOf(HWND hwnd);
inline HWND HandleOf(Window* w) { return reinterpret_cast<HWND>(w); }
const std::vector<Window*>& TopLevels();
DWORD ThisThread();

// Records a new window of class `cls` (a child of `parent`, or a top-level window).
Window* NewWindow(const std::string& cls, DWORD style, DWORD exStyle, int id, const std::string& text, Window* parent);
// Ties a widget to its window and routes its input through the dialog rules.
void Attach(Window* w, QWidget* widget);
void DestroyWindowTree(Window* w);
Window* WindowOfWidget(QWidget* widget);
Window* DialogOf(Window* w);
// Tells a control's parent of an event (WM_COMMAND).
void Notify(Window* control, UINT code);
// Copies text into a caller's buffer of `size` bytes; gives the bytes copied.
LRESULT CopyText(std::string_view text, WPARAM size, LPARAM buffer);
// What every window does with a message: text, icon and the like.
LRESULT CommonMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace kivo_qt
