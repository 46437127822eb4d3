// Dialog data exchange: controls to members and back.
#include <string>

#include "framework/afxwin.h"

// Remembers the control as well as returning it, because Fail moves the focus to the last one
// prepared.
HWND CDataExchange::PrepareCtrl(int id)
{
    m_hWndLastControl = GetDlgItem(m_pDlgWnd->m_hWnd, id);
    return m_hWndLastControl;
}

void CDataExchange::Fail()
{
    // The focus moves before the throw, since nothing after the throw runs. CWnd::UpdateData
    // catches the exception and returns FALSE.
    if (m_hWndLastControl != nullptr)
        SetFocus(m_hWndLastControl);
    AfxThrowUserException();
}

// The value is a zero-based index among the group's radio buttons: with the second of three
// checked, saving stores 1, and with none checked it stores -1. Loading -1 unchecks them all, as
// no index equals it.
void DDX_Radio(CDataExchange* dx, int id, int& value)
{
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = -1;
    // The group runs from this control up to the next one that starts a group;
    // only radio buttons count.
    int index = 0;
    // The first control is handled before the style test, as it carries WS_GROUP itself and would
    // otherwise end the loop at once.
    do {
        if (SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
            if (dx->m_bSaveAndValidate) {
                if (SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED)
                    value = index;
            } else {
                SendMessageA(control, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            ++index;
        }
        control = GetWindow(control, GW_HWNDNEXT);
    } while (control != nullptr && !(GetWindowLongA(control, GWL_STYLE) & WS_GROUP));
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        // The length leaves out the terminating null, hence the extra 1 when the text is read.
        const int length = GetWindowTextLengthA(control);
        char* buffer = value.GetBufferSetLength(length);
        GetWindowTextA(control, buffer, length + 1);
        value.ReleaseBuffer();
    } else {
        SetWindowTextA(control, value);
    }
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    if (control.m_hWnd == nullptr)
        control.m_hWnd = dx->PrepareCtrl(id);
}

// Call it right after the exchange of the same value, so that Fail focuses the right control. Both
// limits are allowed values.
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue)
{
    if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue))
        return;
    CString prompt = "Please enter an integer between %1 and %2.";
    prompt.Replace("%1", std::to_string(minValue).c_str());
    prompt.Replace("%2", std::to_string(maxValue).c_str());
    AfxMessageBox(prompt, MB_ICONEXCLAMATION);
    dx->Fail();
}
