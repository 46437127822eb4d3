// The Win32 names Kivo uses, declared for Linux. The values are Win32's own
// (public facts); the functions are implemented by Kivo's Linux platform layer
// on Qt 6 and X11, with their Win32 meaning.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = unsigned char;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using LONG = int32_t;
using BOOL = int;
using LONG_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using LPCSTR = const char*;
using LPSTR = char*;
using LPVOID = void*;

// Empty tags with no definition here: each gives its handle a pointer type of its own, so the
// compiler refuses a menu where a window is wanted. HANDLE, HGLOBAL and HGDIOBJ are plain void*
// and get no such check.
struct HWND__;
struct HMENU__;
struct HICON__;
struct HDC__;
struct HBITMAP__;
struct HINSTANCE__;
using HWND = HWND__*;
using HMENU = HMENU__*;
using HICON = HICON__*;
using HCURSOR = HICON;
using HDC = HDC__*;
using HBITMAP = HBITMAP__*;
using HGDIOBJ = void*;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HANDLE = void*;
using HGLOBAL = void*;
using LPSECURITY_ATTRIBUTES = void*;

// `right` and `bottom` lie just past the last pixel, so a width is right - left. The four LONGs
// lie in memory like two POINTs, which lets MapWindowPoints convert a rectangle as two points.
struct RECT {
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
// A device-independent bitmap's description: Kivo makes only 24-bit ones, top row
// first (a negative height), uncompressed.
struct BITMAPINFOHEADER {
    // The size of this header, set by whoever fills it: 40 bytes with the fields below.
    DWORD biSize;
    // Each row of pixels is padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes,
    // and the next row starts at byte 16.
    LONG biWidth, biHeight;
    WORD biPlanes, biBitCount;
    DWORD biCompression, biSizeImage;
    LONG biXPelsPerMeter, biYPelsPerMeter;
    DWORD biClrUsed, biClrImportant;
};
struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // The colour table's first entry; a 24-bit bitmap carries its colours in the pixels and needs
    // none.
    RGBQUAD bmiColors[1];
};
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};
// A tool of a tooltip control: a rectangle of `hwnd` (or, with TTF_IDISHWND, the window `uId`) and its text.
struct TOOLINFOA {
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    // As wide as a pointer, because with TTF_IDISHWND it holds a window handle and not a small
    // number.
    UINT_PTR uId;
    RECT rect;
    HINSTANCE hinst;
    LPSTR lpszText;
    LPARAM lParam;
    void* lpReserved;
};
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};

#define CALLBACK
#define WINAPI
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

#ifndef TRUE
// A BOOL is an int, and a function may answer yes with another nonzero value: test it against
// zero, not for equality with TRUE.
#define TRUE 1
#define FALSE 0
#endif

// LOWORD and HIWORD cut out 16 bits each and ignore what lies above bit 31: 0x00020005 gives 5 and
// 2. The result is unsigned, so a coordinate that may be negative has to be cast to int16_t.
constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Masking keeps a negative or oversized low half from spilling into the high one. MAKEWPARAM(1001,
// 1) is 0x103E9, which reads in a WM_COMMAND as control 1001 with notification 1 (CBN_SELCHANGE).
constexpr WPARAM MAKEWPARAM(unsigned low, unsigned high) { return (low & 0xFFFF) | (static_cast<WPARAM>(high & 0xFFFF) << 16); }
constexpr LPARAM MAKELPARAM(unsigned low, unsigned high) { return static_cast<LPARAM>(MAKEWPARAM(low, high)); }
// The pointer is a number in disguise and must not be read as text; a resource function tells it
// from a name by its value fitting in 16 bits.
inline LPCSTR MAKEINTRESOURCEA(uintptr_t id) { return reinterpret_cast<LPCSTR>(id); }

// Counts the ending null. ProgramFile takes it as a first buffer size and doubles from there (260,
// 520, 1040), so it is no limit on that path.
constexpr int MAX_PATH = 260;
// The cast makes it negative (-2147024809), as failure codes are; compared with an unsigned 64-bit
// value it would not match.
constexpr LONG E_INVALIDARG = static_cast<LONG>(0x80070057);
constexpr int THREAD_PRIORITY_NORMAL = 0;

// Messages.
constexpr UINT WM_NULL = 0x0000, WM_DESTROY = 0x0002, WM_SETFOCUS = 0x0007, WM_SETREDRAW = 0x000B, WM_SETTEXT = 0x000C,
               WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F, WM_CLOSE = 0x0010,
               WM_ICONERASEBKGND = 0x0027, WM_NEXTDLGCTL = 0x0028, WM_VKEYTOITEM = 0x002E, WM_CHARTOITEM = 0x002F,
               WM_QUERYDRAGICON = 0x0037, WM_COMPAREITEM = 0x0039, WM_SETICON = 0x0080, WM_GETDLGCODE = 0x0087,
               WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_INITDIALOG = 0x0110,
               WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113, WM_CTLCOLORMSGBOX = 0x0132,
               WM_CTLCOLOREDIT = 0x0133, WM_CTLCOLORLISTBOX = 0x0134, WM_CTLCOLORBTN = 0x0135,
               WM_CTLCOLORDLG = 0x0136, WM_CTLCOLORSCROLLBAR = 0x0137, WM_CTLCOLORSTATIC = 0x0138,
               WM_HOTKEY = 0x0312, WM_USER = 0x0400, WM_APP = 0x8000;
// Sizing and fonts, for controls a program makes itself.
constexpr UINT WM_SIZE = 0x0005, WM_SETFONT = 0x0030, WM_GETFONT = 0x0031;
// Numbers from WM_USER up belong to the window's class, so one number has several meanings:
// WM_USER + 1 is DM_SETDEFID to a dialog and SB_SETTEXTA to a status bar, WM_USER + 4 is
// SB_SETPARTS or TTM_ADDTOOLA. Code that handles them must know the class first.
constexpr UINT DM_GETDEFID = WM_USER + 0, DM_SETDEFID = WM_USER + 1;
// The high word of the answer to DM_GETDEFID when there is a default button, whose id is the low
// word: 0x534B0001 means IDOK.
constexpr WORD DC_HASDEFID = 0x534B;

// Controls.
constexpr UINT BN_CLICKED = 0, CBN_SELCHANGE = 1;
constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_SETSTYLE = 0x00F4, BM_CLICK = 0x00F5;
constexpr UINT BST_UNCHECKED = 0, BST_CHECKED = 1;
constexpr UINT CB_SHOWDROPDOWN = 0x014F, CB_ADDSTRING = 0x0143, CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148,
               CB_GETLBTEXTLEN = 0x0149, CB_RESETCONTENT = 0x014B, CB_SETCURSEL = 0x014E,
               CB_FINDSTRINGEXACT = 0x0158;
// Also the answer of CB_GETCURSEL when nothing is chosen. Keep the result signed: stored in an
// unsigned type, it looks like a huge index.
constexpr int CB_ERR = -1;
// This layer's own: the drop-down takes the names of a std::shared_ptr<const ChooserNames>
// (lParam points to it) already in its order in one move, sharing them with their
// owner, as if each had been added; gives the count.
constexpr UINT CB_ADDSORTEDNAMES = WM_USER + 0x100;
constexpr UINT SB_SETTEXTA = WM_USER + 1, SB_GETTEXTA = WM_USER + 2, SB_GETTEXTLENGTHA = WM_USER + 3,
               SB_SETPARTS = WM_USER + 4, SB_GETPARTS = WM_USER + 6;
constexpr UINT STM_GETICON = 0x0171, STM_SETIMAGE = 0x0172;
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT DLGC_WANTARROWS = 0x0001, DLGC_HASSETSEL = 0x0008, DLGC_DEFPUSHBUTTON = 0x0010,
               DLGC_UNDEFPUSHBUTTON = 0x0020, DLGC_RADIOBUTTON = 0x0040, DLGC_WANTCHARS = 0x0080,
               DLGC_STATIC = 0x0100, DLGC_BUTTON = 0x2000;
#define STATUSCLASSNAMEA "msctls_statusbar32"
#define TOOLTIPS_CLASSA "tooltips_class32"
constexpr DWORD TTS_ALWAYSTIP = 0x01, TTS_NOPREFIX = 0x02, WS_EX_TOPMOST = 0x00000008;
// The lowest int, so that ordinary negative positions such as -1 remain usable as coordinates.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);
constexpr UINT TTF_IDISHWND = 0x0001, TTF_SUBCLASS = 0x0010;
constexpr UINT TTM_ADDTOOLA = WM_USER + 4, TTM_GETTOOLCOUNT = WM_USER + 13, TTM_ENUMTOOLSA = WM_USER + 14,
               TTM_SETMAXTIPWIDTH = WM_USER + 24;
constexpr DWORD ICC_WIN95_CLASSES = 0xFF;

// Styles.
constexpr DWORD WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000,
                WS_DISABLED = 0x08000000, WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_VSCROLL = 0x00200000,
                WS_SYSMENU = 0x00080000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000,
                WS_MINIMIZEBOX = 0x00020000;
// The button kinds are numbers, not flags: BS_GROUPBOX (7) contains the bit of BS_DEFPUSHBUTTON
// (1). Mask with BS_TYPEMASK and compare: 0x50010009 gives 9, an automatic radio button.
constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_GROUPBOX = 0x7, BS_AUTORADIOBUTTON = 0x9,
                BS_TYPEMASK = 0xF;
// Kinds again, to be masked with SS_TYPEMASK; SS_NOPREFIX lies outside the mask and is a true
// flag, so 0x8E is still SS_BITMAP.
constexpr DWORD SS_LEFT = 0x0, SS_ICON = 0x3, SS_BITMAP = 0xE, SS_TYPEMASK = 0x1F, SS_NOPREFIX = 0x80;
constexpr DWORD CBS_DISABLENOSCROLL = 0x0800;
constexpr DWORD DS_SETFONT = 0x40;

// Window data.
constexpr UINT GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4, GW_CHILD = 5;
constexpr int GWL_STYLE = -16, GWL_EXSTYLE = -20, GWL_ID = -12;
// Byte offsets into a dialog's own storage, spaced for 8-byte pointers, whereas the GWL_ indexes
// are negative and name the window's fields.
constexpr int DWLP_MSGRESULT = 0, DWLP_DLGPROC = 8, DWLP_USER = 16;

// Message boxes and commands.
constexpr UINT MB_OK = 0x0, MB_ICONHAND = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
               MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0;
// The button set is a number in the low four bits, the icon one in the next four: 0x24 is MB_YESNO
// with MB_ICONQUESTION.
constexpr UINT MB_OKCANCEL = 0x1, MB_YESNO = 0x4, MB_TYPEMASK = 0xF;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDYES = 6, IDNO = 7;
// The flags of value 0 cannot be tested with &; they hold when their opposite is absent. An item
// number is thus a command id unless MF_BYPOSITION is given.
constexpr UINT MF_STRING = 0x0, MF_BYCOMMAND = 0x0, MF_UNCHECKED = 0x0, MF_CHECKED = 0x8, MF_SEPARATOR = 0x800,
               MF_BYPOSITION = 0x400;
constexpr UINT SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_CLOSE = 0xF060, SC_RESTORE = 0xF120;
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEA(32515)
#define IDI_ASTERISK MAKEINTRESOURCEA(32516)

// Icons, metrics, positions.
constexpr WPARAM ICON_SMALL = 0, ICON_BIG = 1;
constexpr int SM_CXICON = 11, SM_CYICON = 12;
constexpr UINT SPI_GETWORKAREA = 0x0030;
// These name what to leave alone: SWP_NOMOVE | SWP_NOZORDER ignores the position and `after`, and
// applies the size.
constexpr UINT SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOACTIVATE = 0x10;

// Keys, hot keys, clipboard, memory.
constexpr UINT VK_TAB = 0x09, VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
               VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
               VK_F4 = 0x73;
constexpr UINT MOD_ALT = 0x1, MOD_CONTROL = 0x2, MOD_SHIFT = 0x4;
constexpr UINT CF_TEXT = 1;
constexpr UINT GMEM_FIXED = 0x0, GMEM_MOVEABLE = 0x2, GMEM_DDESHARE = 0x2000;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200, FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;

// Text. The platform reads every text as UTF-8: no byte leads a double-byte character.
inline BOOL IsDBCSLeadByte(BYTE) { return FALSE; }

// Windows and dialogs.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU idOrMenu, HINSTANCE instance, LPVOID param);
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, unlike SendMessageA, so a pointer in its parameters must
// outlive the caller's locals.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
HWND GetDlgItem(HWND dialog, int id);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
int GetDlgCtrlID(HWND hwnd);
HWND GetWindow(HWND hwnd, UINT relation);
// Gives 32 bits: enough for styles and ids, but a pointer such as one kept at DWLP_USER would be
// cut; use GetWindowLongPtrA for that.
LONG GetWindowLongA(HWND hwnd, int index);
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Kivo's window that has the keyboard's focus on the desktop; null while another program's has it.
HWND GetForegroundWindow();
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
// `size` includes the ending null, while GetWindowTextLengthA does not count it: a text of length
// 5 needs a buffer of 6.
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
int GetWindowTextLengthA(HWND hwnd);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
int GetClassNameA(HWND hwnd, LPSTR buffer, int size);
BOOL IsWindow(HWND hwnd);
// A window that is no dialog in its modal loop (a tooltip control), with its children.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int width, int height, UINT flags);
constexpr int SW_HIDE = 0, SW_SHOW = 5;
BOOL ShowWindow(HWND hwnd, int show);
// A null window stands for the screen. The points are changed in place; `count` is 2 for a RECT.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL MapDialogRect(HWND dialog, RECT* rect);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Pass the last window found as `after` to go on from it, null to begin; a null class or text
// matches any.
HWND FindWindowExA(HWND parent, HWND after, LPCSTR className, LPCSTR text);
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);
// A second call with the same window and id replaces the timer. With a null `proc` the window gets
// WM_TIMER instead of a call.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT milliseconds, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
void Sleep(DWORD milliseconds);

// Menus.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);

// Painting, icons, metrics.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
// Pairs with BeginPaint on the same PAINTSTRUCT; the HDC is not to be used afterwards.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
// A bitmap whose pixels the caller writes at `bits`, shown once it is set on a picture.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
BOOL DeleteObject(HGDIOBJ object);
int GetSystemMetrics(int index);
BOOL SystemParametersInfoA(UINT action, UINT param, void* value, UINT winIni);

// Resources, modules, errors.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
// A path that does not fit is cut, and the count then reaches the buffer's size; that is why
// ProgramFile accepts a result only with room to spare.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
HMODULE GetModuleHandleA(LPCSTR name);
// With a null `args`, pass FORMAT_MESSAGE_IGNORE_INSERTS: system texts may hold placeholders such
// as %1.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD id, DWORD language, LPSTR buffer, DWORD size, void* args);

// The file chooser. OPENFILENAMEA's fields in Win32's order; the Linux layer reads the
// owner, filter, filter index, file buffer, initial folder, title and flags, and fills
// the file and its offsets.
struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    // Pairs of label and pattern, each ended by a null, with one more null after the last pair; a
    // std::string built from a plain literal would stop at the first.
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    // Counts the filter's pairs from 1, not 0.
    DWORD nFilterIndex;
    // The caller's buffer of `nMaxFile` characters, read as well as written: it must begin with a
    // null or a proposed name before the call.
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    // Indexes into `lpstrFile`: for /maps/q3dm1.bsp the name starts at 6 and the extension, after
    // its dot, at 12.
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
// OFN_NOCHANGEDIR matters to a program whose children run in its working directory: the chooser
// must not leave it in the folder browsed.
constexpr DWORD OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8, OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
                OFN_EXPLORER = 0x80000, OFN_DONTADDTORECENT = 0x02000000;
// FALSE also when the user cancels, so it is not by itself an error to report.
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);

// The clipboard.
BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard();
// Call it between OpenClipboard and CloseClipboard, after EmptyClipboard. On success the memory
// belongs to the clipboard and must not be freed by the caller; on failure it is still the
// caller's.
HANDLE SetClipboardData(UINT format, HANDLE data);
// The handle stays the clipboard's: copy the text before CloseClipboard, and do not free it.
HANDLE GetClipboardData(UINT format);
BOOL CloseClipboard();
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
// Null means success; on failure the handle comes back.
HGLOBAL GlobalFree(HGLOBAL memory);
