// CDialog: templates, modal runs and the dialog procedure.
#include "framework/afxwin.h"
#include "platform/dialog_result.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

INT_PTR CDialog::DoModal()
{
    // Owned by the given parent, or else by the application's main window once that exists.
    HWND owner = nullptr;
    if (m_pParentWnd != nullptr)
        owner = m_pParentWnd->m_hWnd;
    else if (CWnd* main = AfxGetMainWnd(); main != nullptr && main != this)
        owner = main->m_hWnd;
    const INT_PTR result = DialogBoxParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDTemplate), owner,
                                           &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    m_hWnd = nullptr;
    return result;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

void CDialog::OnOK()
{
    if (UpdateData(TRUE))
        EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnPaint() { Default(); }

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (CWnd::OnWndMsg(message, wParam, lParam, result))
        return TRUE;
    if (message != WM_COMMAND)
        return FALSE;
    // The standard commands, then the application's table.
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    CWinApp* app = AfxGetApp();
    const afx::Handler appHandler = app != nullptr ? app->FindHandler(WM_COMMAND, code, id) : nullptr;
    if (code == BN_CLICKED && id == IDOK)
        AfxCallGuarded(m_hWnd, [this] { OnOK(); });
    else if (code == BN_CLICKED && id == IDCANCEL)
        AfxCallGuarded(m_hWnd, [this] { OnCancel(); });
    else if (appHandler != nullptr)
        AfxCallGuarded(m_hWnd, [&] { appHandler(app, wParam, lParam); });
    else
        return FALSE;
    *result = 0;
    return TRUE;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CDialog*>(lParam);
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        dialog->m_hWnd = hwnd;
        dialog->CenterWindow();
        BOOL focusDefault = TRUE;
        AfxCallGuarded(hwnd, [&] { focusDefault = dialog->OnInitDialog(); });
        // The first tab stop gets the focus as the dialog manager gives it on Tab: a push
        // button there becomes the default one, so Enter clicks it from the start.
        if (HWND first = focusDefault ? GetNextDlgTabItem(hwnd, nullptr, FALSE) : nullptr) {
            ::SendMessageA(hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
            return FALSE;
        }
        return focusDefault;
    }

    auto* dialog = reinterpret_cast<CDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    if (dialog == nullptr)
        return FALSE;
    LRESULT result = 0;
    if (!dialog->OnWndMsg(message, wParam, lParam, &result))
        return FALSE;
    if (DialogReturnsResultDirectly(message))
        return static_cast<INT_PTR>(result);
    SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}
