// Kivo.exe as a user meets it: started in a game folder, found on the screen,
// driven and read from this separate process.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/unit/descendants_win32.h"
#include "tests/unit/zip_maker.h"

namespace {

std::string ExeFolder()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::wstring Wide(const std::string& text, UINT codePage = CP_ACP)
{
    std::wstring wide(text.size() + 1, L'\0');
    wide.resize(static_cast<size_t>(
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), static_cast<int>(wide.size()))));
    return wide;
}

// Kivo.exe as a player has it, in a folder of its own: the build folder holds
// maplist.bat, and Kivo works in its own folder when started where there is
// neither list nor batch file.
std::wstring KivoExe()
{
    static const std::wstring exe = [] {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        const std::wstring folder = base + (L"kivo-e2e-program-" + std::to_wstring(GetCurrentProcessId()));
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring copy = folder + L"\\Kivo.exe";
        CopyFileW(Wide(ExeFolder() + "Kivo.exe").c_str(), copy.c_str(), FALSE);
        return copy;
    }();
    return exe;
}

// The visible top-level windows of process `pid`.
std::vector<HWND> VisibleWindowsOf(DWORD pid)
{
    struct Ctx {
        DWORD pid;
        std::vector<HWND>* out;
    };
    std::vector<HWND> found;
    Ctx ctx{pid, &found};
    EnumWindows(
        [](HWND hwnd, LPARAM p) -> BOOL {
            auto* c = reinterpret_cast<Ctx*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            if (owner == c->pid && IsWindowVisible(hwnd))
                c->out->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&ctx));
    return found;
}

// A running Kivo.exe and its dialog.
class Kivo {
public:
    // Starts Kivo.exe in the game folder `folder`.
    explicit Kivo(const std::string& folder) : Kivo(Wide(folder)) {}
    // Starts `exe` (a copy of Kivo.exe) in the working folder `folder` with the command line's `arguments`.
    explicit Kivo(const std::wstring& folder, const std::wstring& arguments = L"", const std::wstring& exe = KivoExe())
    {
        STARTUPINFOW si = {sizeof si};
        std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            folder.c_str(), &si, &m_pi))
            return;
        WaitForInputIdle(m_pi.hProcess, 10000);
        for (int i = 0; i < 200 && dialog == nullptr; ++i) {
            EnumWindows(
                [](HWND hwnd, LPARAM self) -> BOOL {
                    auto* kivo = reinterpret_cast<Kivo*>(self);
                    DWORD pid = 0;
                    GetWindowThreadProcessId(hwnd, &pid);
                    if (pid == kivo->m_pi.dwProcessId && IsWindowVisible(hwnd))
                        kivo->dialog = hwnd;
                    return kivo->dialog == nullptr;
                },
                reinterpret_cast<LPARAM>(this));
            if (dialog == nullptr)
                Sleep(50);
        }
    }
    ~Kivo()
    {
        if (m_pi.hProcess == nullptr)
            return;
        if (WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(m_pi.hProcess, 1);
        CloseHandle(m_pi.hThread);
        CloseHandle(m_pi.hProcess);
    }
    Kivo(const Kivo&) = delete;
    Kivo& operator=(const Kivo&) = delete;

    // The visible top-level windows of the process.
    std::vector<HWND> Windows() const { return VisibleWindowsOf(m_pi.dwProcessId); }
    // Whether the program ended within the time, with exit status 0.
    bool EndsCleanly(DWORD ms = 5000) const
    {
        DWORD code = 1;
        return WaitForSingleObject(m_pi.hProcess, ms) == WAIT_OBJECT_0 && GetExitCodeProcess(m_pi.hProcess, &code) &&
               code == 0;
    }
    // Whether a process of this executable name, started by Kivo, appears within 15 seconds.
    bool StartsChild(const char* exe) const
    {
        for (int i = 0; i < 300; ++i, Sleep(50)) {
            HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
            PROCESSENTRY32 entry{};
            entry.dwSize = sizeof entry;
            bool found = false;
            for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
                found = entry.th32ParentProcessID == m_pi.dwProcessId && lstrcmpiA(entry.szExeFile, exe) == 0;
            CloseHandle(snapshot);
            if (found)
                return true;
        }
        return false;
    }
    DWORD Id() const { return m_pi.dwProcessId; }
    // Ends the program as the task manager does, and waits until it has gone.
    void Kill() const
    {
        TerminateProcess(m_pi.hProcess, 9);
        WaitForSingleObject(m_pi.hProcess, 10000);
    }
    HWND Control(int id) const { return GetDlgItem(dialog, id); }
    bool Checked(int id) const { return SendMessageA(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    // Entry texts come back as UTF-16 across processes under Wine: ask for them so.
    std::string Entry(LRESULT index) const
    {
        wchar_t text[128] = {};
        SendMessageW(Control(IDC_MAP_LIST), CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
        char narrow[128] = {};
        WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
        return narrow;
    }

    HWND dialog = nullptr;

private:
    PROCESS_INFORMATION m_pi{};
};

std::string TitleOf(HWND hwnd)
{
    char text[128] = {};
    SendMessageA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

std::string ClipboardText()
{
    std::string text;
    if (OpenClipboard(nullptr)) {
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            text = static_cast<const char*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
    }
    return text;
}

// The hot key pressed for Kivo's dialog, and the name its pick put on the emptied clipboard
// (Wine does not pass registered hot keys from other programs' windows: delivered as the system would).
std::string PickByHotKey(HWND dialog)
{
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    PostMessageA(dialog, WM_HOTKEY, 100, MAKELPARAM(MOD_CONTROL | MOD_ALT, 'S'));
    std::string text;
    for (int i = 0; i < 500 && text.empty(); ++i, Sleep(20))
        text = ClipboardText();
    return text;
}

// A game folder of its own, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        char base[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, base);
        path = std::string(base) + "kivo-e2e-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(serial++);
        CreateDirectoryA(path.c_str(), nullptr);
    }
    ~TempFolder()
    {
        for (const std::string& name : written)
            DeleteFileA((path + "\\" + name).c_str());
        RemoveDirectoryA(path.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    void Write(const std::string& name, const std::string& bytes)
    {
        HANDLE f = CreateFileA((path + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD done = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
        CloseHandle(f);
        written.push_back(name);
    }
    std::string path;

private:
    static inline int serial = 0;
    std::vector<std::string> written;
};

// The choices Kivo.exe remembers for this user, HKEY_CURRENT_USER\Software\Kivo, forgotten
// when this is made and again when it goes: one test's choice never starts another's Kivo.
class ForgottenChoices {
public:
    ForgottenChoices() { Forget(); }
    ~ForgottenChoices() { Forget(); }
    ForgottenChoices(const ForgottenChoices&) = delete;
    ForgottenChoices& operator=(const ForgottenChoices&) = delete;
    static void Forget() { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kivo"); }
};
// Those a run before this one may have left, and those this one leaves.
const ForgottenChoices g_noChoicesLeft;

// Whether Kivo.exe wrote anything in the registry for this user.
bool KivoKeyThere()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kivo", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The remembered "New maps only": 0 or 1 as a number, -1 when there is none.
int RememberedNewMapsOnly()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Kivo\\Settings", "NewMapsOnly", RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS)
        return -1;
    return static_cast<int>(value);
}

void PressKey(HWND target, WPARAM key)
{
    PostMessageA(target, WM_KEYDOWN, key, 1);
    PostMessageA(target, WM_KEYUP, key, 0xC0000001);
}

TEST(KivoExe, OpensCentredWithItsDefaultsAndHoldsTheHotKey)
{
    TempFolder game;
    Kivo kivo(game.path);
    ASSERT_NE(kivo.dialog, nullptr);
    EXPECT_EQ(TitleOf(kivo.dialog), "Kivo 1.0");
    EXPECT_TRUE(kivo.Checked(IDC_PHYSICS_VQ3));
    EXPECT_TRUE(kivo.Checked(IDC_MODE_DEFRAG));
    EXPECT_FALSE(kivo.Checked(IDC_PHYSICS_CPM));
    EXPECT_FALSE(kivo.Checked(IDC_MODE_FREESTYLE));
    HWND bar = FindWindowExA(kivo.dialog, nullptr, STATUSCLASSNAMEA, nullptr);
    EXPECT_EQ(LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, 0, 0)), 4u);  // "Kivo"
    EXPECT_EQ(LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, 1, 0)), 0u);

    RECT work{};
    RECT window{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(kivo.dialog, &window);
    EXPECT_NEAR(window.left + window.right, work.left + work.right, 1);
    EXPECT_NEAR(window.top + window.bottom, work.top + work.bottom, 1);

    EXPECT_FALSE(RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, 'S')) << "Kivo does not hold Ctrl+Alt+S";
    PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(kivo.EndsCleanly());
    EXPECT_TRUE(RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, 'S')) << "the hot key outlived Kivo";
    UnregisterHotKey(nullptr, 1);
}

TEST(KivoExe, SecondCopyRunsWithoutTheHotKeyAndItsLabelSaysSo)
{
    TempFolder game;
    Kivo first(game.path);
    ASSERT_NE(first.dialog, nullptr);
    Kivo second(game.path);
    ASSERT_NE(second.dialog, nullptr);
    Sleep(300);  // for a window that must not come: a message of the second copy would be up by then
    const std::vector<HWND> windows = second.Windows();
    ASSERT_EQ(windows.size(), 1u) << "the second copy showed more than its dialog";
    EXPECT_EQ(TitleOf(windows[0]), "Kivo 1.0");
    // Where the first promises the key, the second says that it is taken and what still picks.
    EXPECT_EQ(TitleOf(first.Control(IDC_HOTKEY_LABEL)), "Press CTRL+ALT+S\nto generate map");
    EXPECT_EQ(TitleOf(second.Control(IDC_HOTKEY_LABEL)), "CTRL+ALT+S is taken;\nGenerate Map\nstill picks");

    PressKey(second.Control(IDC_START_MAP), VK_ESCAPE);
    EXPECT_TRUE(second.EndsCleanly());
    EXPECT_FALSE(RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, 'S')) << "the first copy lost the hot key";
}

TEST(KivoExe, KeyboardClosesItTheDialogWay)
{
    struct {
        const char* what;
        int focus;
        WPARAM key;
    } cases[] = {{"Escape", IDC_START_MAP, VK_ESCAPE}, {"Enter on the chooser", IDC_MAP_LIST, VK_RETURN}};
    for (const auto& c : cases) {
        TempFolder game;
        Kivo kivo(game.path);
        ASSERT_NE(kivo.dialog, nullptr) << c.what;
        SendMessageA(kivo.dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(kivo.Control(c.focus)), TRUE);
        PressKey(kivo.Control(c.focus), c.key);
        EXPECT_TRUE(kivo.EndsCleanly()) << c.what;
    }
}

TEST(KivoExe, StartsWithARandomMapOfTheGameFolderOnTheClipboard)
{
    TempFolder game;
    game.Write("maplistdf.txt", "maps/run01.bsp\r\nmaps/Jump_Two.bsp\r\nmaps/cpm3a.bsp\r\n");
    Kivo kivo(game.path);
    ASSERT_NE(kivo.dialog, nullptr);
    HWND chooser = kivo.Control(IDC_MAP_LIST);
    ASSERT_EQ(SendMessageA(chooser, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(kivo.Entry(0), "cpm3a");
    EXPECT_EQ(kivo.Entry(1), "Jump_Two");
    EXPECT_EQ(kivo.Entry(2), "run01");
    const LRESULT selected = SendMessageA(chooser, CB_GETCURSEL, 0, 0);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(ClipboardText(), kivo.Entry(selected));
    HWND bar = FindWindowExA(kivo.dialog, nullptr, STATUSCLASSNAMEA, nullptr);
    EXPECT_EQ(LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, 1, 0)), 12u);  // "Mapcount: 3 "
    PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(kivo.EndsCleanly());
}

TEST(KivoExe, WithoutListAndBatchFileSaysWhatIsMissing)
{
    TempFolder game;
    Kivo kivo(game.path);
    ASSERT_NE(kivo.dialog, nullptr);
    EXPECT_EQ(SendMessageA(kivo.Control(IDC_MAP_LIST), CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(kivo.Entry(0), "missing maplist.bat");
    EXPECT_EQ(SendMessageA(kivo.Control(IDC_MAP_LIST), CB_GETCURSEL, 0, 0), 0);
}

// The visible window of the process with this caption, waiting up to 15 seconds for it.
HWND WaitForWindow(const Kivo& kivo, const std::string& caption)
{
    for (int i = 0; i < 300; ++i) {
        for (HWND hwnd : kivo.Windows()) {
            if (TitleOf(hwnd) == caption)
                return hwnd;
        }
        Sleep(50);
    }
    return nullptr;
}

TEST(KivoExe, HotKeyAboutAndHelpWorkInTheRunningProgram)
{
    TempFolder game;
    std::string list;
    for (int i = 0; i < 50; ++i)
        list += "maps/map" + std::to_string(i) + ".bsp\n";
    game.Write("maplistdf.txt", list);
    Kivo kivo(game.path);
    ASSERT_NE(kivo.dialog, nullptr);
    HWND chooser = kivo.Control(IDC_MAP_LIST);

    for (int press = 0; press < 3; ++press) {
        const std::string text = PickByHotKey(kivo.dialog);
        EXPECT_EQ(text, kivo.Entry(SendMessageA(chooser, CB_GETCURSEL, 0, 0)));
    }

    PostMessageA(kivo.dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    HWND about = WaitForWindow(kivo, "About Kivo 1.0");
    ASSERT_NE(about, nullptr);
    EXPECT_FALSE(IsWindowEnabled(kivo.dialog));  // modal over the main dialog
    PressKey(GetDlgItem(about, IDOK), VK_ESCAPE);
    for (int i = 0; i < 500 && IsWindow(about); ++i)
        Sleep(20);
    EXPECT_FALSE(IsWindow(about));

    PostMessageA(kivo.dialog, WM_COMMAND, MAKEWPARAM(IDC_HELP_BUTTON, BN_CLICKED), 0);
    HWND help = WaitForWindow(kivo, "Kivo 1.0 Help");
    ASSERT_NE(help, nullptr);
    PostMessageA(help, WM_COMMAND, IDOK, 0);
    PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(kivo.EndsCleanly());
}

TEST(KivoExe, StartMapRunsTheGameWhichOutlivesKivo)
{
    TempFolder game;
    game.Write("maplistdf.txt", "maps/run01.bsp\n");
    CopyFileA((ExeFolder() + "quake3.exe").c_str(), (game.path + "\\quake3.exe").c_str(), FALSE);
    SetEnvironmentVariableA("KIVO_STANDIN_SECONDS", "2");
    Kivo kivo(game.path);
    SetEnvironmentVariableA("KIVO_STANDIN_SECONDS", nullptr);
    ASSERT_NE(kivo.dialog, nullptr);
    PostMessageA(kivo.dialog, WM_COMMAND, MAKEWPARAM(IDC_START_MAP, BN_CLICKED), 0);
    ASSERT_TRUE(kivo.StartsChild("quake3.exe"));
    PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(kivo.EndsCleanly());

    const std::string log = game.path + "\\quake3-standin.log";
    std::string text;
    for (int i = 0; i < 300 && text.empty(); ++i, Sleep(50)) {
        if (std::FILE* f = std::fopen(log.c_str(), "rb")) {
            char buffer[1024] = {};
            text.assign(buffer, std::fread(buffer, 1, sizeof buffer - 1, f));
            std::fclose(f);
        }
    }
    // The game's first word is its own path, in quotes: the engines find their folder by it.
    EXPECT_NE(text.find("cmdline \"" + game.path + "\\quake3.exe\" +set fs_game defrag +map run01\n"), std::string::npos)
        << text;
    DeleteFileA(log.c_str());
    DeleteFileA((game.path + "\\quake3.exe").c_str());
}

TEST(KivoExe, WithoutAListRunsMaplistBatAndShowsTheMapsItFound)
{
    TempFolder game;
    CreateDirectoryA((game.path + "\\defrag").c_str(), nullptr);
    game.Write("defrag\\two.pk3", MakeZip({{"maps/run01.bsp"}, {"maps/cpm22.bsp"}}));
    for (const char* file : {"maplist.bat", "kivo-maplist.exe"})
        CopyFileA((ExeFolder() + file).c_str(), (game.path + "\\" + file).c_str(), FALSE);
    Kivo kivo(game.path);
    kivo.dialog = WaitForWindow(kivo, "Kivo 1.0");  // after the progress window, when the batch took over a second
    ASSERT_NE(kivo.dialog, nullptr);
    ASSERT_EQ(SendMessageA(kivo.Control(IDC_MAP_LIST), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(kivo.Entry(0), "cpm22");
    EXPECT_EQ(kivo.Entry(1), "run01");
    PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(kivo.EndsCleanly());
    for (const char* file : {"maplist.bat", "kivo-maplist.exe", "maplistdf.txt", "defrag\\two.pk3"})
        DeleteFileA((game.path + "\\" + file).c_str());
    RemoveDirectoryA((game.path + "\\defrag").c_str());
}

// ---- The folders players have ---------------------------------------------

std::string ReadWholeFile(const std::wstring& path)
{
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        text.append(buffer, read);
    CloseHandle(file);
    return text;
}

void WriteWholeFile(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(file);
}

// Removes a folder and all it holds.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE found = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    for (BOOL more = found != INVALID_HANDLE_VALUE; more; more = FindNextFileW(found, &entry)) {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            RemoveTree(folder + L"\\" + name);
        else
            DeleteFileW((folder + L"\\" + name).c_str());
    }
    if (found != INVALID_HANDLE_VALUE)
        FindClose(found);
    RemoveDirectoryW(folder.c_str());
}

// A folder of the test's own under the temporary folder, removed afterwards.
class WideFolder {
public:
    WideFolder()
    {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        path = base + (L"kivo-e2e-world-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(serial++));
        CreateDirectoryW(path.c_str(), nullptr);
    }
    ~WideFolder() { RemoveTree(path); }
    WideFolder(const WideFolder&) = delete;
    WideFolder& operator=(const WideFolder&) = delete;
    // Makes the folders of `relative` beneath this one; gives its full path.
    std::wstring Make(const std::wstring& relative) const
    {
        std::wstring made = path;
        for (size_t start = 0; start <= relative.size();) {
            size_t end = relative.find(L'\\', start);
            if (end == std::wstring::npos)
                end = relative.size();
            made += L"\\" + relative.substr(start, end - start);
            CreateDirectoryW(made.c_str(), nullptr);
            start = end + 1;
        }
        return made;
    }
    std::wstring path;

private:
    static inline int serial = 0;
};

// A program started with `commandLine` in `folder`; its exit status, or -1 when it did not end within 30 seconds.
// A real click of `button` (MOUSEEVENTF_LEFTDOWN or RIGHTDOWN) at a point of the screen.
void ClickAt(int x, int y, DWORD button)
{
    SetCursorPos(x, y);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = button;
    input[1].mi.dwFlags = button << 1;  // the matching release
    SendInput(2, input, sizeof(INPUT));
}

std::string ClassOf(HWND hwnd)
{
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

// The pointer resting on the logo, or on the label under it, shows the tooltip that says
// where the window menu is; on a bare part of the dialog, none.
TEST(KivoExe, ThePointerOnTheLogoOrTheLabelShowsWhereTheWindowMenuIs)
{
    TempFolder game;
    game.Write("maplistdf.txt", "maps/run01.bsp\n");
    Kivo kivo(game.path);
    ASSERT_NE(kivo.dialog, nullptr);
    SetForegroundWindow(kivo.dialog);
    const auto tip = [&kivo] {
        HWND shown = nullptr;
        for (HWND w : kivo.Windows())
            if (ClassOf(w) == "tooltips_class32")
                shown = w;
        return shown;
    };
    HWND logo = nullptr;
    for (HWND child = GetWindow(kivo.dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP)
            logo = child;
    ASSERT_NE(logo, nullptr);
    RECT dialog{};
    GetWindowRect(kivo.dialog, &dialog);
    for (HWND over : {logo, kivo.Control(IDC_HOTKEY_LABEL)}) {
        SCOPED_TRACE(over == logo ? "the logo" : "the label");
        SetCursorPos(dialog.left + 8, dialog.bottom - 30);  // above the status line, on no control
        for (int i = 0; i < 100 && tip() != nullptr; ++i)
            Sleep(50);
        EXPECT_EQ(tip(), nullptr) << "none on a bare part of the dialog";
        RECT place{};
        GetWindowRect(over, &place);
        SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
        for (int i = 0; i < 200 && tip() == nullptr; ++i)
            Sleep(50);
        EXPECT_NE(tip(), nullptr);
    }
    PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(kivo.EndsCleanly());
}

// The screen row in the middle of the K-th group of entries from the bottom of the
// shown menu window (of the I-th of the group's N entries, each as high as the others),
// the groups parted by separators. The menu belongs to another
// process, so its entries are found as a player sees them: a separator is a short run
// of rows, near the menu's right edge, that are not the menu's colour (a highlighted
// entry is a long run; the outer rows are the frame).
int MenuGroupMiddle(HWND menu, int k, int n = 1, int i = 1)
{
    RECT frame{};
    GetWindowRect(menu, &frame);
    const int x = frame.right - 8;
    HDC screen = GetDC(nullptr);
    std::vector<COLORREF> column;
    for (int y = frame.top; y < frame.bottom; ++y)
        column.push_back(GetPixel(screen, x, y));
    ReleaseDC(nullptr, screen);
    std::map<COLORREF, int> counts;
    for (COLORREF c : column)
        ++counts[c];
    COLORREF background = column[column.size() / 2];
    for (const auto& [colour, count] : counts) {
        if (count > counts[background])
            background = colour;
    }
    const int border = 3;
    const int rows = static_cast<int>(column.size());
    std::vector<int> cuts = {border};
    for (int y = border, start = border; y < rows - border; ++y) {
        const bool dark = column[y] != background;
        if (dark && column[y - 1] == background)
            start = y;
        if (dark && column[y + 1] == background && y - start < 4)
            cuts.push_back(y);
    }
    cuts.push_back(rows - border);
    const int groups = static_cast<int>(cuts.size());
    if (k >= groups)
        return frame.bottom - 5;
    const int top = cuts[groups - 1 - k];
    return frame.top + top + (2 * i - 1) * (cuts[groups - k] - top) / (2 * n);
}

// "Update map list" in the window menu, by real clicks found by window rectangles: a
// right click on the caption opens the menu, a click on the entry.
// It makes a hand-made list again and keeps it as maplistdf.txt.bak.
TEST(KivoExe, UpdateMapListFromTheWindowMenuByRealClicks)
{
    TempFolder game;
    CreateDirectoryA((game.path + "\\defrag").c_str(), nullptr);
    game.Write("defrag\\added.pk3", MakeZip({{"maps/added.bsp"}}));
    game.Write("maplistdf.txt", "maps/mine.bsp\r\n");
    // Written by hand before the archive was installed.
    const HANDLE list = CreateFileA((game.path + "\\maplistdf.txt").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    FILETIME earlier{};
    GetFileTime(list, nullptr, nullptr, &earlier);
    ULARGE_INTEGER ticks{};
    ticks.LowPart = earlier.dwLowDateTime;
    ticks.HighPart = earlier.dwHighDateTime;
    ticks.QuadPart -= 36000000000ull;  // an hour
    earlier.dwLowDateTime = ticks.LowPart;
    earlier.dwHighDateTime = ticks.HighPart;
    SetFileTime(list, nullptr, nullptr, &earlier);
    CloseHandle(list);
    for (const char* file : {"maplist.bat", "kivo-maplist.exe"})
        CopyFileA((ExeFolder() + file).c_str(), (game.path + "\\" + file).c_str(), FALSE);
    Kivo kivo(game.path);
    ASSERT_NE(kivo.dialog, nullptr);
    ASSERT_EQ(kivo.Entry(0), "mine");  // the hand-made list is left alone

    RECT frame{};
    GetWindowRect(kivo.dialog, &frame);
    RECT client{};
    GetClientRect(kivo.dialog, &client);
    POINT clientTop{0, 0};
    ClientToScreen(kivo.dialog, &clientTop);
    SetForegroundWindow(kivo.dialog);
    ClickAt((frame.left + frame.right) / 2, (frame.top + clientTop.y) / 2, MOUSEEVENTF_RIGHTDOWN);
    HWND menu = nullptr;
    for (int i = 0; i < 200 && menu == nullptr; ++i, Sleep(50)) {
        for (HWND hwnd : kivo.Windows()) {
            if (ClassOf(hwnd) == "#32768")
                menu = hwnd;
        }
    }
    ASSERT_NE(menu, nullptr) << "a right click on the caption opens no window menu";
    RECT entries{};
    GetWindowRect(menu, &entries);
    // "Update map list" stands first of the two entries of the fourth group from the bottom,
    // above the pick filters' two and New maps only.
    ClickAt((entries.left + entries.right) / 2, MenuGroupMiddle(menu, 4, 2, 1), MOUSEEVENTF_LEFTDOWN);

    // The record comes after the list; the list is not opened meanwhile, which would keep the new one out.
    const std::string record = game.path + "\\maplistdf.txt.kivo";
    for (int i = 0; i < 600 && GetFileAttributesA(record.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(50);
    EXPECT_EQ(ReadWholeFile(Wide(game.path + "\\maplistdf.txt")), "maps/added.bsp\n");
    EXPECT_EQ(ReadWholeFile(Wide(game.path + "\\maplistdf.txt.bak")), "maps/mine.bsp\r\n");
    kivo.dialog = WaitForWindow(kivo, "Kivo 1.0");
    for (int i = 0; i < 200 && kivo.Entry(0) != "added"; ++i)
        Sleep(50);
    EXPECT_EQ(kivo.Entry(0), "added");
    PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(kivo.EndsCleanly());
    for (const char* file : {"maplist.bat", "kivo-maplist.exe", "maplistdf.txt", "maplistdf.txt.kivo", "maplistdf.txt.bak",
                             "maplistdf.txt.maps", "defrag\\added.pk3"})
        DeleteFileA((game.path + "\\" + file).c_str());
    RemoveDirectoryA((game.path + "\\defrag").c_str());
}

int RunToEnd(const std::wstring& exe, const std::wstring& commandLine, const std::wstring& folder)
{
    STARTUPINFOW si = {sizeof si};
    PROCESS_INFORMATION pi = {};
    std::wstring line = commandLine;
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, folder.c_str(),
                        &si, &pi))
        return -2;
    DWORD status = static_cast<DWORD>(-1);
    if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &status);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(status);
}

// Game folders named in any language, long, or with spaces and parentheses: the list is
// made (by kivo-maplist.exe given the folder, and by maplist.bat from Kivo), the chooser
// filled, and Start Map starts the game of that folder on the selected map.
TEST(KivoExe, GameFoldersOfAnyNameAndLengthWorkEndToEnd)
{
    std::wstring deep = L"Games";
    while (deep.size() < 300)
        deep += L"\\A folder of the game's long path";
    const struct {
        const char* what;
        std::wstring folder;  // beneath the test's folder
        bool asArgument;      // named on Kivo's command line as "FOLDER\", else its working folder
        // Wine starts no program whose full name is over 260 characters, even by its short
        // name (Windows does): there Kivo reads the list kivo-maplist.exe made, not maplist.bat,
        // and finds the game on the search path, to start it in the game folder.
        bool programsInsideStartUnderWine = true;
    } cases[] = {
        {"a letter of the Western code page", L"Users\\J\u00f6rg\\Quake3", false},
        {"Cyrillic", L"Games\\\u041a\u0432\u0435\u0439\u043a 3", false},
        {"Cyrillic, as the argument", L"Games\\\u041a\u0432\u0435\u0439\u043a 3", true},
        {"Chinese", L"Games\\\u96f7\u795e\u4e4b\u9524" L"3", false},
        {"spaces and parentheses, as the argument", L"Program Files (x86)\\Quake 3 (GOTY)", true},
        {"a path over 300 characters, as the argument", deep, true, false},
        // The command interpreter must not read the folder's name as variables.
        {"a variable's name between percent signs", L"Games\\Q3%USERNAME%x", false},
        {"a percent sign", L"Games\\Quake3 100%", false},
    };
    const std::string pk3 = MakeZip({{"maps/run01.bsp"}, {"maps/cpm22.bsp"}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WideFolder root;
        const std::wstring game = root.Make(c.folder);
        ASSERT_GT(game.size(), c.folder.size());
        CreateDirectoryW((game + L"\\defrag").c_str(), nullptr);
        WriteWholeFile(game + L"\\defrag\\maps.pk3", pk3);
        for (const char* file : {"maplist.bat", "kivo-maplist.exe", "quake3.exe"}) {
            if (c.programsInsideStartUnderWine) {
                ASSERT_TRUE(CopyFileW(Wide(ExeFolder() + file).c_str(), (game + L"\\" + Wide(file)).c_str(), FALSE)) << file;
            }
        }
        const std::wstring list = game + L"\\maplistdf.txt";

        // kivo-maplist.exe with the folder written as shortcuts write it: "...\".
        const std::wstring maker = Wide(ExeFolder() + "kivo-maplist.exe");
        EXPECT_EQ(RunToEnd(maker, L"kivo-maplist \"" + game + L"\\\"", root.path), 0);
        EXPECT_EQ(ReadWholeFile(list), "maps/cpm22.bsp\nmaps/run01.bsp\n");
        if (c.programsInsideStartUnderWine)
            DeleteFileW(list.c_str());

        // maplist.bat started by hand from another folder, given the game folder. (Wine's
        // cmd /c reads a "%" of its own command line, as Windows' does not.)
        if (c.programsInsideStartUnderWine && c.folder.find(L'%') == std::wstring::npos) {
            wchar_t interpreter[MAX_PATH] = {};
            GetEnvironmentVariableW(L"COMSPEC", interpreter, MAX_PATH);
            EXPECT_EQ(RunToEnd(interpreter, L"cmd /c \"\"" + game + L"\\maplist.bat\" \"" + game + L"\"\"", root.path), 0);
            EXPECT_EQ(ReadWholeFile(list), "maps/cpm22.bsp\nmaps/run01.bsp\n");
            DeleteFileW(list.c_str());
        }

        // Kivo.exe without a list: maplist.bat makes it.
        wchar_t searchPath[32768] = {};
        GetEnvironmentVariableW(L"PATH", searchPath, 32768);
        if (!c.programsInsideStartUnderWine)
            SetEnvironmentVariableW(L"PATH", (Wide(ExeFolder()) + L";" + searchPath).c_str());
        Kivo kivo(c.asArgument ? root.path : game, c.asArgument ? L"\"" + game + L"\\\"" : L"");
        SetEnvironmentVariableW(L"PATH", searchPath);
        kivo.dialog = WaitForWindow(kivo, "Kivo 1.0");  // after the progress window, if the batch took long
        ASSERT_NE(kivo.dialog, nullptr);
        HWND chooser = kivo.Control(IDC_MAP_LIST);
        ASSERT_EQ(SendMessageA(chooser, CB_GETCOUNT, 0, 0), 2) << kivo.Entry(0);
        EXPECT_EQ(kivo.Entry(0), "cpm22");
        EXPECT_EQ(kivo.Entry(1), "run01");
        EXPECT_EQ(ReadWholeFile(list), "maps/cpm22.bsp\nmaps/run01.bsp\n");
        const std::string selected = kivo.Entry(SendMessageA(chooser, CB_GETCURSEL, 0, 0));
        PostMessageA(kivo.dialog, WM_COMMAND, MAKEWPARAM(IDC_START_MAP, BN_CLICKED), 0);
        std::string log;
        for (int i = 0; i < 300 && log.find("end\n") == std::string::npos; ++i, Sleep(50))
            log = ReadWholeFile(game + L"\\quake3-standin.log");
        // The game's own path first (in the folder, or along the search path), then the map's bytes.
        EXPECT_NE(log.find("\ncmdline \""), std::string::npos) << log;
        EXPECT_NE(log.find("quake3.exe\" +set fs_game defrag +map " + selected + "\n"), std::string::npos) << log;
        PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(kivo.EndsCleanly());
    }
}

// "Run as administrator" starts a program in the system's folder: Kivo works in its
// own folder when that holds the list (or maplist.bat) and the working folder does not.
TEST(KivoExe, StartedInTheSystemFolderItWorksInItsOwnFolder)
{
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const struct {
        const char* what;
        std::wstring workingFolder;  // empty: the game folder's "elsewhere" subfolder, holding a list of its own
        bool listBesideKivo;
        const char* firstEntry;
    } cases[] = {
        {"the system folder, a list beside Kivo", system, true, "besidekivo"},
        {"the system folder, nothing beside Kivo", system, false, "missing maplist.bat"},
        {"a working folder with a list of its own", L"", true, "ownlist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WideFolder game;
        const std::wstring exe = game.path + L"\\Kivo.exe";
        ASSERT_TRUE(CopyFileW(KivoExe().c_str(), exe.c_str(), FALSE));
        if (c.listBesideKivo)
            WriteWholeFile(game.path + L"\\maplistdf.txt", "maps/besidekivo.bsp\r\n");
        const std::wstring elsewhere = game.Make(L"elsewhere");
        WriteWholeFile(elsewhere + L"\\maplistdf.txt", "maps/ownlist.bsp\r\n");
        Kivo kivo(c.workingFolder.empty() ? elsewhere : c.workingFolder, L"", exe);
        ASSERT_NE(kivo.dialog, nullptr);
        EXPECT_EQ(SendMessageA(kivo.Control(IDC_MAP_LIST), CB_GETCOUNT, 0, 0), 1);
        EXPECT_EQ(kivo.Entry(0), c.firstEntry);
        PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(kivo.EndsCleanly());
    }
}

// A shortcut's target with the folder written "...\" and an option behind it, as
// README.txt tells players to add options: the folder and the option are each read
// as what they are.
TEST(KivoExe, AShortcutsFolderWithAnOptionBehindItWorks)
{
    WideFolder root;
    const std::wstring game = root.Make(L"Quake 3");
    WriteWholeFile(game + L"\\maplistdf.txt", "maps/run01.bsp\r\n");
    ASSERT_TRUE(CopyFileW(Wide(ExeFolder() + "quake3.exe").c_str(), (game + L"\\mygame.exe").c_str(), FALSE));
    Kivo kivo(root.path, L"\"" + game + L"\\\" --game mygame.exe");
    ASSERT_NE(kivo.dialog, nullptr);
    EXPECT_EQ(kivo.Entry(0), "run01");
    PostMessageA(kivo.dialog, WM_COMMAND, MAKEWPARAM(IDC_START_MAP, BN_CLICKED), 0);
    std::string log;
    for (int i = 0; i < 300 && log.find("end\n") == std::string::npos; ++i, Sleep(50))
        log = ReadWholeFile(game + L"\\quake3-standin.log");
    EXPECT_NE(log.find("mygame.exe\" +set fs_game defrag +map run01\n"), std::string::npos) << log;
    PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(kivo.EndsCleanly());
}

// What Explorer's properties and the task manager show of Kivo.exe.
TEST(KivoExe, VersionTextsNameKivoAndItsLicence)
{
    const std::string exe = ExeFolder() + "Kivo.exe";
    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeA(exe.c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"ProductName", "Kivo"},
        {"FileDescription", "Kivo random map launcher"},
        {"CompanyName", "the Kivo developers"},
        {"LegalCopyright", "Copyright (c) 2026 the Kivo developers. Free software under the MIT licence."},
        {"OriginalFilename", "Kivo.exe"},
        {"FileVersion", "1.0.0.1"},
    };
    for (const auto& c : cases) {
        void* text = nullptr;
        UINT length = 0;
        const std::string key = std::string("\\StringFileInfo\\040904b0\\") + c.name;
        ASSERT_TRUE(VerQueryValueA(info.data(), key.c_str(), &text, &length)) << c.name;
        EXPECT_EQ(std::string(static_cast<const char*>(text)), c.text) << c.name;
    }
}

// Whether every one of these processes has ended within 15 seconds.
bool AllEnd(const std::vector<DWORD>& ids)
{
    for (DWORD id : ids) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
        if (process == nullptr)
            continue;
        const bool ended = WaitForSingleObject(process, 15000) == WAIT_OBJECT_0;
        CloseHandle(process);
        if (!ended)
            return false;
    }
    return true;
}

// A maplist.bat that never ends: it starts the game's stand-in, told to play for five minutes, past any wait of the test, and waits for it.
void WriteEndlessBatch(TempFolder& game)
{
    game.Write("maplist.bat", "@echo off\r\nset KIVO_STANDIN_SECONDS=300\r\n\"" + ExeFolder() + "quake3.exe\"\r\n");
}

// The batch's processes, once the interpreter and the program it started both run (15 seconds at most).
std::vector<DWORD> BatchProcessesOf(DWORD kivo)
{
    std::vector<DWORD> found;
    for (int i = 0; i < 300 && found.size() < 2; ++i, Sleep(50))
        found = Descendants(kivo);
    return found;
}

TEST(KivoExe, ABatchThatNeverEndsShowsAWindowWhoseCancelEndsIt)
{
    TempFolder game;
    WriteEndlessBatch(game);
    Kivo kivo(game.path);
    ASSERT_NE(kivo.dialog, nullptr);  // the first window it shows
    HWND progress = kivo.dialog;
    EXPECT_EQ(TitleOf(progress), "Kivo: making the map list");
    const std::vector<DWORD> batch = BatchProcessesOf(kivo.Id());
    ASSERT_GE(batch.size(), 2u);

    PostMessageA(GetDlgItem(progress, IDCANCEL), BM_CLICK, 0, 0);
    kivo.dialog = WaitForWindow(kivo, "Kivo 1.0");
    ASSERT_NE(kivo.dialog, nullptr);
    EXPECT_FALSE(IsWindow(progress));
    EXPECT_EQ(kivo.Entry(0), "can not open maplist");
    EXPECT_TRUE(AllEnd(batch));
    PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(kivo.EndsCleanly());
}

TEST(KivoExe, ABatchEndsWhenKivoIsEndedWhileItRuns)
{
    TempFolder game;
    WriteEndlessBatch(game);
    std::vector<DWORD> batch;
    {
        Kivo kivo(game.path);
        ASSERT_NE(kivo.dialog, nullptr);
        batch = BatchProcessesOf(kivo.Id());
        ASSERT_GE(batch.size(), 2u);
    }  // ended from outside, as the task manager does
    EXPECT_TRUE(AllEnd(batch));
}

TEST(KivoExe, ABatchThatMakesNoListSaysWhyInABoxBeforeTheDialogShows)
{
    TempFolder game;
    game.Write("maplist.bat",
               "@echo off\r\necho checking the game folder 1>&2\r\necho no baseq3 or defrag folder here 1>&2\r\n"
               "exit /b 1\r\n");
    Kivo kivo(game.path);
    ASSERT_NE(kivo.dialog, nullptr);  // the first window it shows
    HWND box = kivo.dialog;
    EXPECT_EQ(TitleOf(box), "Kivo");
    EXPECT_EQ(TitleOf(GetDlgItem(box, 0xFFFF)),
              "maplist.bat made no map list (maplistdf.txt):\n\nno baseq3 or defrag folder here");
    PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    kivo.dialog = WaitForWindow(kivo, "Kivo 1.0");
    ASSERT_NE(kivo.dialog, nullptr);
    EXPECT_FALSE(IsWindow(box));
    EXPECT_EQ(kivo.Entry(0), "can not open maplist");
    PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(kivo.EndsCleanly());
}

TEST(KivoExe, IsOneExecutableThatNeedsOnlyWindowsOwnLibraries)
{
    const std::string exe = ExeFolder() + "Kivo.exe";
    HMODULE image = LoadLibraryExA(exe.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(image, nullptr);
    auto* base = reinterpret_cast<BYTE*>(image);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // ws2_32.dll: Windows' sockets, for the game's remote console.
    const char* system[] = {"kernel32.dll", "user32.dll",   "gdi32.dll",   "comctl32.dll", "comdlg32.dll",
                            "msvcrt.dll",   "advapi32.dll", "shell32.dll", "ole32.dll",    "ws2_32.dll"};
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name != 0; ++imp) {
        const std::string name = reinterpret_cast<const char*>(base + imp->Name);
        bool known = name.rfind("api-ms-win-", 0) == 0;
        for (const char* s : system)
            known = known || lstrcmpiA(name.c_str(), s) == 0;
        EXPECT_TRUE(known) << name;
    }
    FreeLibrary(image);
}

// A real click of the mouse at a point of the screen.
void ClickAt(int x, int y)
{
    SetCursorPos(x, y);
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, clicks, sizeof(INPUT));
}

// The system's popup menu window (class #32768) that is shown, or null.
HWND ShownMenu()
{
    for (HWND menu = FindWindowA("#32768", nullptr); menu != nullptr; menu = FindWindowExA(nullptr, menu, "#32768", nullptr)) {
        if (IsWindowVisible(menu))
            return menu;
    }
    return nullptr;
}

// A list of twelve maps, m10 to m21.
std::string TwelveMaps()
{
    std::string list;
    for (int i = 0; i < 12; ++i)
        list += "maps/m" + std::to_string(10 + i) + ".bsp\r\n";
    return list;
}

TEST(KivoExe, NewMapsOnlyByAClickInTheWindowMenuLeavesOutFinishedMapsAndRepeats)
{
    const ForgottenChoices forgotten;
    TempFolder game;
    for (const char* folder : {"\\defrag", "\\defrag\\demos", "\\baseq3"})
        CreateDirectoryA((game.path + folder).c_str(), nullptr);
    game.Write("maplistdf.txt", TwelveMaps());  // after the folders: an older list would be out of date
    // The player "me" finished m10 to m13 in VQ3; another player's record of m14 does not count.
    const std::vector<std::string> files = {"defrag\\demos\\m10[df.vq3]00.10.000(me).dm_68",
                                            "defrag\\demos\\m11[mdf.vq3]00.10.000(me).dm_68",
                                            "defrag\\demos\\m12_df.vq3_00.10.000_me_.dm_68",
                                            "defrag\\demos\\M13[DF.VQ3]00.10.000(^1me).DM_68",
                                            "defrag\\demos\\m14[df.vq3]00.10.000(someone).dm_68",
                                            "baseq3\\q3config.cfg"};
    for (const std::string& file : files)
        game.Write(file, file == files.back() ? "seta name \"^1m^7e\"\r\n" : "");
    const std::vector<std::string> finished = {"m10", "m11", "m12", "m13"};

    Kivo kivo(game.path);
    ASSERT_NE(kivo.dialog, nullptr);
    HWND chooser = kivo.Control(IDC_MAP_LIST);
    // The window menu opened by a click on the caption's icon, its last entry clicked.
    SetForegroundWindow(kivo.dialog);
    RECT window{};
    GetWindowRect(kivo.dialog, &window);
    ClickAt(window.left + GetSystemMetrics(SM_CXFIXEDFRAME) + GetSystemMetrics(SM_CXSMICON) / 2 + 2,
            window.top + GetSystemMetrics(SM_CYFIXEDFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2);
    HWND menu = nullptr;
    for (int i = 0; i < 250 && menu == nullptr; ++i, Sleep(20))
        menu = ShownMenu();
    ASSERT_NE(menu, nullptr) << "the window menu did not open";
    RECT menuRect{};
    GetWindowRect(menu, &menuRect);
    ClickAt((menuRect.left + menuRect.right) / 2, menuRect.bottom - GetSystemMetrics(SM_CYMENU) / 2 - 3);
    for (int i = 0; i < 250 && ShownMenu() != nullptr; ++i)
        Sleep(20);

    // Eight hot-key picks: the eight maps left, each once.
    std::vector<std::string> picks;
    for (int press = 0; press < 8; ++press) {
        const std::string text = PickByHotKey(kivo.dialog);
        EXPECT_EQ(text, kivo.Entry(SendMessageA(chooser, CB_GETCURSEL, 0, 0)));
        EXPECT_EQ(std::count(finished.begin(), finished.end(), text), 0) << text << " is finished";
        EXPECT_EQ(std::count(picks.begin(), picks.end(), text), 0) << text << " again";
        picks.push_back(text);
    }
    HWND bar = FindWindowExA(kivo.dialog, nullptr, STATUSCLASSNAMEA, nullptr);
    EXPECT_EQ(LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, 1, 0)), 21u);  // "Mapcount: 12, new: 1 "
    PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(kivo.EndsCleanly());
    for (const std::string& file : files)
        DeleteFileA((game.path + "\\" + file).c_str());
    for (const char* folder : {"\\defrag\\demos", "\\defrag", "\\baseq3"})
        RemoveDirectoryA((game.path + folder).c_str());
}

TEST(KivoExe, NewMapsOnlyAsTheWindowMenuLeftItIsInTheRegistryAndStaysForTheNextStart)
{
    const ForgottenChoices forgotten;
    TempFolder game;
    game.Write("maplistdf.txt", TwelveMaps());
    // The status bar's second part: "Mapcount: 12 " without the mode, "Mapcount: 12, new: 12 " with it.
    const auto statusLength = [](const Kivo& kivo) {
        HWND bar = FindWindowExA(kivo.dialog, nullptr, STATUSCLASSNAMEA, nullptr);
        return LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, 1, 0));
    };
    const auto close = [](Kivo& kivo) {
        PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(kivo.EndsCleanly());
    };
    const auto toggle = [](Kivo& kivo, int remembered) {
        PostMessageA(kivo.dialog, WM_SYSCOMMAND, IDM_NEWMAPSONLY, 0);
        for (int i = 0; i < 250 && RememberedNewMapsOnly() != remembered; ++i)
            Sleep(20);
        EXPECT_EQ(RememberedNewMapsOnly(), remembered);
    };
    {
        // Started and ended with nothing chosen: no key is made.
        Kivo kivo(game.path);
        ASSERT_NE(kivo.dialog, nullptr);
        EXPECT_EQ(statusLength(kivo), 13u);
        close(kivo);
        EXPECT_FALSE(KivoKeyThere());
    }
    {
        Kivo kivo(game.path);
        ASSERT_NE(kivo.dialog, nullptr);
        toggle(kivo, 1);
        close(kivo);
    }
    {
        // The next start has the mode on, and turned off it stays off.
        Kivo kivo(game.path);
        ASSERT_NE(kivo.dialog, nullptr);
        EXPECT_EQ(statusLength(kivo), 22u);
        toggle(kivo, 0);
        close(kivo);
    }
    const struct {
        const char* arguments;
        unsigned length;
    } starts[] = {{"", 13u}, {"--new-maps-only", 22u}};
    for (const auto& start : starts) {
        Kivo kivo(Wide(game.path), Wide(start.arguments));
        ASSERT_NE(kivo.dialog, nullptr);
        EXPECT_EQ(statusLength(kivo), start.length) << "arguments: " << start.arguments;
        close(kivo);
    }
    EXPECT_EQ(RememberedNewMapsOnly(), 0) << "a start with the option changes no choice";
}

}  // namespace

// `line` run in `folder` with its standard output and error on a pipe: its exit status
// (-1 when it did not end within 30 seconds, -2 when it did not start), and what it wrote
// in `written`.
int RunReading(std::wstring line, const std::wstring& folder, std::string& written)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE reader = nullptr, writer = nullptr;
    if (!CreatePipe(&reader, &writer, &inherit, 0))
        return -2;
    SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {sizeof si};
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = writer;
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.empty() ? nullptr : folder.c_str(), &si, &pi);
    CloseHandle(writer);
    DWORD status = static_cast<DWORD>(-1);
    written.clear();
    if (started) {
        char chunk[256];
        for (DWORD got = 0; ReadFile(reader, chunk, sizeof chunk, &got, nullptr) && got > 0;)
            written.append(chunk, got);
        if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
            GetExitCodeProcess(pi.hProcess, &status);
        else
            TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(reader);
    return started ? static_cast<int>(status) : -2;
}

// `Kivo.exe --next` run in `folder` (RunReading).
int AskForPick(const std::wstring& folder, std::string& written)
{
    return RunReading(L"\"" + KivoExe() + L"\" --next", folder, written);
}

// A stand-in for a game that keeps hot keys from other programs while it has the focus:
// it takes the keyboard's raw input with RIDEV_NOHOTKEYS, and a low-level keyboard hook
// swallows every key. Its window and hook live on a thread of their own, with its loop.
class HotKeyBlockingGame {
public:
    HotKeyBlockingGame()
    {
        m_ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_thread = CreateThread(nullptr, 0, Run, this, 0, &m_threadId);
        WaitForSingleObject(m_ready, 10000);
    }
    ~HotKeyBlockingGame()
    {
        PostThreadMessageA(m_threadId, WM_QUIT, 0, 0);
        WaitForSingleObject(m_thread, 10000);
        CloseHandle(m_thread);
        CloseHandle(m_ready);
    }
    HotKeyBlockingGame(const HotKeyBlockingGame&) = delete;
    HotKeyBlockingGame& operator=(const HotKeyBlockingGame&) = delete;

    HWND window = nullptr;
    bool blocking = false;  // raw input and the hook were both taken

private:
    static LRESULT CALLBACK Swallow(int code, WPARAM wParam, LPARAM lParam)
    {
        return code == HC_ACTION ? 1 : CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static DWORD WINAPI Run(void* self)
    {
        auto* game = static_cast<HotKeyBlockingGame*>(self);
        WNDCLASSA type{};
        type.lpfnWndProc = DefWindowProcA;
        type.hInstance = GetModuleHandleA(nullptr);
        type.lpszClassName = "KivoTestHotKeyBlockingGame";
        RegisterClassA(&type);
        game->window = CreateWindowA(type.lpszClassName, "hot key blocking game", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                     0, 320, 240, nullptr, nullptr, type.hInstance, nullptr);
        SetForegroundWindow(game->window);
        SetFocus(game->window);
        RAWINPUTDEVICE keyboard{1, 6, RIDEV_NOHOTKEYS, game->window};  // generic desktop, keyboard
        HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, Swallow, type.hInstance, 0);
        game->blocking = RegisterRawInputDevices(&keyboard, 1, sizeof keyboard) && hook != nullptr;
        SetEvent(game->m_ready);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0)
            DispatchMessageA(&msg);
        UnhookWindowsHookEx(hook);
        DestroyWindow(game->window);
        return 0;
    }

    HANDLE m_ready = nullptr;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
};

// Whether `done` holds within `ms`, asked every 20 ms.
template <typename Condition>
bool WaitFor(Condition done, DWORD ms = 10000)
{
    for (const DWORD start = GetTickCount(); !done(); Sleep(20)) {
        if (GetTickCount() - start > ms)
            return false;
    }
    return true;
}

TEST(KivoExe, ASecondCopyTakesTheHotKeyAndNextWhenTheFirstEnds)
{
    const char kInForce[] = "Press CTRL+ALT+S\nto generate map";
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the first killed" : "the first closed");
        TempFolder firstGame;
        TempFolder secondGame;
        firstGame.Write("maplistdf.txt", "maps/first.bsp\n");
        secondGame.Write("maplistdf.txt", "maps/second.bsp\n");
        Kivo first(firstGame.path);
        ASSERT_NE(first.dialog, nullptr);
        Kivo second(secondGame.path);
        ASSERT_NE(second.dialog, nullptr);
        const auto emptyClipboard = [] {
            OpenClipboard(nullptr);
            EmptyClipboard();
            CloseClipboard();
        };
        emptyClipboard();
        std::string written;
        ASSERT_EQ(AskForPick(Wide(secondGame.path), written), 0);
        ASSERT_TRUE(WaitFor([] { return ClipboardText() == "first"; })) << "--next reaches the first copy";
        EXPECT_EQ(TitleOf(second.Control(IDC_HOTKEY_LABEL)), "CTRL+ALT+S is taken;\nGenerate Map\nstill picks");

        const DWORD ended = GetTickCount();
        if (killed) {
            first.Kill();
        } else {
            PostMessageA(first.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
            ASSERT_TRUE(first.EndsCleanly());
        }
        // The label says that the key is Kivo's again, as it says at a start with the key.
        EXPECT_TRUE(WaitFor([&] { return TitleOf(second.Control(IDC_HOTKEY_LABEL)) == kInForce; }))
            << TitleOf(second.Control(IDC_HOTKEY_LABEL));
        EXPECT_LE(GetTickCount() - ended, 3000u) << "taken over within a second, and a loaded machine's slack";
        EXPECT_FALSE(RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT, 'S')) << "the second copy holds the key";
        emptyClipboard();
        EXPECT_TRUE(WaitFor([&] { return AskForPick(Wide(secondGame.path), written) == 0; })) << written;
        EXPECT_EQ(ClipboardText(), "second") << "--next reaches the second copy";
        PostMessageA(second.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(second.EndsCleanly());
    }
}

TEST(KivoExe, NextPicksInTheRunningKivoWhileAGameBlocksHotKeys)
{
    TempFolder game;
    std::string list;
    for (int i = 0; i < 50; ++i)
        list += "maps/map" + std::to_string(i) + ".bsp\n";
    game.Write("maplistdf.txt", list);
    std::string written;
    EXPECT_EQ(AskForPick(Wide(game.path), written), 1) << "with no Kivo running";
    EXPECT_EQ(written, "Kivo.exe: --next: no Kivo runs on this desktop\n");

    Kivo kivo(game.path);
    ASSERT_NE(kivo.dialog, nullptr);
    HotKeyBlockingGame blocker;
    ASSERT_TRUE(blocker.blocking);
    for (int ask = 0; ask < 3; ++ask) {
        SCOPED_TRACE(ask);
        OpenClipboard(nullptr);
        EmptyClipboard();
        CloseClipboard();
        EXPECT_EQ(AskForPick(Wide(game.path), written), 0);
        EXPECT_EQ(written, "");
        std::string text;
        for (int i = 0; i < 500 && text.empty(); ++i, Sleep(20))
            text = ClipboardText();
        EXPECT_EQ(text, kivo.Entry(SendMessageA(kivo.Control(IDC_MAP_LIST), CB_GETCURSEL, 0, 0)));
    }
    EXPECT_EQ(GetForegroundWindow(), blocker.window) << "the game keeps the focus";
    EXPECT_EQ(kivo.Windows().size(), 1u) << "no second window";
    // Nothing of the game folder but the list that the test wrote.
    WIN32_FIND_DATAA entry{};
    int files = 0;
    HANDLE search = FindFirstFileA((game.path + "\\*").c_str(), &entry);
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileA(search, &entry))
        files += (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    FindClose(search);
    EXPECT_EQ(files, 1);
    PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(kivo.EndsCleanly());
}

// Kivo.exe --next from a shortcut key (no standard handles) with no Kivo running, pressed
// six times in a row over a game that has the focus: one notice, which leaves the focus
// in the game and goes by itself, and every press after the first ends at once with
// status 1.
TEST(KivoExe, NextPressedSixTimesWithoutKivoShowsOneNoticeAndTheGameKeepsTheFocus)
{
    TempFolder game;
    HotKeyBlockingGame player;
    ASSERT_EQ(GetForegroundWindow(), player.window);
    std::vector<PROCESS_INFORMATION> presses;
    const auto press = [&presses, &game] {
        // As a shortcut starts it: no standard handles (Wine would hand down its own).
        STARTUPINFOW si = {sizeof si};
        si.dwFlags = STARTF_USESTDHANDLES;
        PROCESS_INFORMATION pi = {};
        std::wstring line = L"\"" + KivoExe() + L"\" --next";
        if (CreateProcessW(KivoExe().c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                           Wide(game.path).c_str(), &si, &pi))
            presses.push_back(pi);
    };
    // The notices of these presses: visible top-level windows captioned Kivo.
    const auto boxes = [&presses] {
        std::vector<HWND> found;
        for (const PROCESS_INFORMATION& pi : presses) {
            for (HWND window : VisibleWindowsOf(pi.dwProcessId)) {
                if (TitleOf(window) == "Kivo")
                    found.push_back(window);
            }
        }
        return found;
    };
    press();
    ASSERT_EQ(presses.size(), 1u);
    ASSERT_TRUE(WaitFor([&boxes] { return !boxes().empty(); }, 20000)) << "the first press shows its notice";
    EXPECT_EQ(boxes().size(), 1u);
    EXPECT_NE(TitleOf(GetDlgItem(boxes()[0], 0xFFFF)).find("start Kivo first"), std::string::npos);
    EXPECT_EQ(GetForegroundWindow(), player.window) << "the game keeps the focus";
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 2);
        press();
        ASSERT_EQ(presses.size(), static_cast<size_t>(i + 2));
        // Well within the notice's seconds: a press that shows a notice of its own waits for it.
        DWORD status = 0;
        EXPECT_EQ(WaitForSingleObject(presses.back().hProcess, 5000), WAIT_OBJECT_0) << "ends without a notice";
        EXPECT_TRUE(GetExitCodeProcess(presses.back().hProcess, &status));
        EXPECT_EQ(status, 1u);
        EXPECT_EQ(GetForegroundWindow(), player.window) << "the game keeps the focus";
    }
    EXPECT_EQ(boxes().size(), 1u);
    DWORD status = 0;
    EXPECT_EQ(WaitForSingleObject(presses[0].hProcess, 30000), WAIT_OBJECT_0) << "the notice goes by itself";
    EXPECT_TRUE(GetExitCodeProcess(presses[0].hProcess, &status));
    EXPECT_EQ(status, 1u);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(GetForegroundWindow(), player.window) << "the game still has the focus";
    for (PROCESS_INFORMATION& pi : presses) {
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}
namespace {

// The focused control of the thread that shows `window` (another process's).
HWND FocusOf(HWND window)
{
    GUITHREADINFO info{sizeof info};
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
    return info.hwndFocus;
}

// The remembered game as `reg query` shows it: its output, empty when it finds no value.
std::string RegistryGame()
{
    std::string written;
    const int status = RunReading(L"reg query HKCU\\Software\\Kivo\\Settings /v Game", L"", written);
    return status == 0 ? written : std::string();
}

// "Choose the game..." with the system's file chooser: Start Map with no game offers it,
// the path typed into the chooser and Enter start the program chosen, which is in the
// registry from then on (and not before) and is what Start Map runs at the next start.
TEST(KivoExe, StartMapWithoutAGameOffersTheFileChooserAndRunsAndRemembersTheChoice)
{
    const ForgottenChoices forgotten;
    TempFolder game;
    game.Write("maplistdf.txt", "maps/run01.bsp\n");
    // The engine in a folder named in letters of no code page of the system's.
    const std::wstring folder = Wide(game.path) + L"\\\u041a\u0432\u0435\u0439\u043a 3";
    const std::wstring engine = folder + L"\\oDFe.x64.exe";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(Wide(ExeFolder() + "quake3.exe").c_str(), engine.c_str(), FALSE));
    const std::string log = game.path + "\\quake3-standin.log";
    const auto runs = [&log] {
        std::string text;
        if (FILE* f = std::fopen(log.c_str(), "rb")) {
            char chunk[512];
            for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
                text.append(chunk, got);
            std::fclose(f);
        }
        size_t count = 0;
        for (size_t at = 0; (at = text.find("\nend", at)) != std::string::npos; ++at)
            ++count;
        return std::make_pair(count, text);
    };
    const auto ran = [&runs](size_t count) {
        for (int i = 0; i < 500 && runs().first < count; ++i)
            Sleep(20);
        return runs().first == count;
    };
    EXPECT_EQ(RegistryGame(), "") << "nothing chosen yet";
    {
        Kivo kivo(game.path);
        ASSERT_NE(kivo.dialog, nullptr);
        PostMessageA(kivo.dialog, WM_COMMAND, MAKEWPARAM(IDC_START_MAP, BN_CLICKED), 0);
        HWND box = WaitForWindow(kivo, "Kivo");
        ASSERT_NE(box, nullptr) << "Start Map said nothing";
        PostMessageA(box, WM_COMMAND, IDYES, 0);
        HWND chooser = WaitForWindow(kivo, "Choose the game's program");
        ASSERT_NE(chooser, nullptr) << "no file chooser";
        EXPECT_EQ(RegistryGame(), "") << "nothing chosen yet";
        // Typed into the control that has the focus, the file's name, and Enter.
        HWND name = nullptr;
        for (int i = 0; i < 250 && name == nullptr; ++i, Sleep(20))
            name = FocusOf(chooser);
        ASSERT_NE(name, nullptr);
        for (const wchar_t c : engine)
            PostMessageW(name, WM_CHAR, c, 1);
        PressKey(name, VK_RETURN);
        ASSERT_TRUE(ran(1)) << "the game chosen did not start";
        EXPECT_NE(runs().second.find("oDFe.x64.exe\" +set fs_game defrag +map run01"), std::string::npos)
            << runs().second;
        const std::string shown = RegistryGame();
        EXPECT_NE(shown.find("Game"), std::string::npos) << shown;
        EXPECT_NE(shown.find("REG_SZ"), std::string::npos) << shown;
        EXPECT_NE(shown.find("oDFe.x64.exe"), std::string::npos) << shown;
        wchar_t value[MAX_PATH] = {};
        DWORD size = sizeof value;
        EXPECT_EQ(
            RegGetValueW(HKEY_CURRENT_USER, L"Software\\Kivo\\Settings", L"Game", RRF_RT_REG_SZ, nullptr, value, &size),
            ERROR_SUCCESS);
        EXPECT_EQ(std::wstring(value), engine);
        PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(kivo.EndsCleanly());
    }
    {
        // The next start: Start Map runs it at once, with no box.
        Kivo kivo(game.path);
        ASSERT_NE(kivo.dialog, nullptr);
        PostMessageA(kivo.dialog, WM_COMMAND, MAKEWPARAM(IDC_START_MAP, BN_CLICKED), 0);
        EXPECT_TRUE(ran(2)) << "the game remembered did not start";
        EXPECT_EQ(kivo.Windows().size(), 1u) << "a box over the dialog";
        PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(kivo.EndsCleanly());
    }
    DeleteFileW(engine.c_str());
    RemoveDirectoryW(folder.c_str());
    DeleteFileA(log.c_str());
}

}  // namespace

// "Load picks in the game" (--in-game) with a game that speaks the engine's protocol:
// Start Map's game loads each hot-key pick, and the in-game key's map, which the chooser
// then shows; no file of Kivo's stays once the game ended.
TEST(KivoExe, LoadsPicksInTheGameStartMapStarted)
{
    TempFolder game;
    std::string list;
    for (int i = 10; i < 26; ++i)
        list += "maps/run" + std::to_string(i) + ".bsp\n";
    game.Write("maplistdf.txt", list);
    ASSERT_TRUE(CopyFileA((ExeFolder() + "stand_in_server.exe").c_str(), (game.path + "\\oDFe.x64.exe").c_str(), FALSE));
    const auto log = [&] {
        std::vector<std::string> lines;
        std::ifstream in(game.path + "\\server.log");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line.substr(line.rfind(' ') + 1));
        return lines;
    };
    const auto waitFor = [](auto condition) {
        for (int i = 0; i < 1000 && !condition(); ++i)
            Sleep(20);
        return condition();
    };
    const auto kivoFiles = [&](const char* pattern) {
        int files = 0;
        WIN32_FIND_DATAA entry{};
        HANDLE search = FindFirstFileA((game.path + "\\defrag\\" + pattern).c_str(), &entry);
        for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileA(search, &entry))
            ++files;
        FindClose(search);
        return files;
    };
    {
        Kivo kivo(Wide(game.path), L"--in-game --new-maps-only");
        ASSERT_NE(kivo.dialog, nullptr);
        const auto selected = [&] { return kivo.Entry(SendMessageA(kivo.Control(IDC_MAP_LIST), CB_GETCURSEL, 0, 0)); };
        std::vector<std::string> loaded{selected()};
        PostMessageA(kivo.dialog, WM_COMMAND, MAKEWPARAM(IDC_START_MAP, BN_CLICKED), 0);
        ASSERT_TRUE(waitFor([&] { return log().size() == 1; }));
        EXPECT_EQ(log()[0], loaded[0]);
        // The game answered, its secret's file is gone, the map drawn ahead is written.
        ASSERT_TRUE(waitFor([&] { return kivoFiles("kivo-next-*") == 1 && kivoFiles("kivo-session-*") == 0; }));
        for (int press = 0; press < 3; ++press) {
            PostMessageA(kivo.dialog, WM_HOTKEY, 100, MAKELPARAM(MOD_CONTROL | MOD_ALT, 'S'));
            ASSERT_TRUE(waitFor([&] { return log().size() == loaded.size() + 1; })) << press;
            EXPECT_EQ(log().back(), selected()) << "hot key " << press;
            loaded.push_back(log().back());
        }
        for (int press = 0; press < 2; ++press) {
            ASSERT_TRUE(waitFor([&] { return kivoFiles("kivo-next-*") == 1; }));
            game.Write("press", "");
            ASSERT_TRUE(waitFor([&] { return log().size() == loaded.size() + 1; })) << press;
            EXPECT_TRUE(waitFor([&] { return selected() == log().back(); })) << "in-game key " << press;
            loaded.push_back(log().back());
        }
        std::sort(loaded.begin(), loaded.end());
        EXPECT_EQ(std::unique(loaded.begin(), loaded.end()), loaded.end()) << "New maps only: none twice";
        game.Write("quit", "");
        EXPECT_TRUE(waitFor([&] { return kivoFiles("kivo-*") == 0; })) << "Kivo's files go with the game";
        PostMessageA(kivo.dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        EXPECT_TRUE(kivo.EndsCleanly());
    }
    for (const char* name : {"server.log", "oDFe.x64.exe", "press", "kivo-game.log"})
        DeleteFileA((game.path + "\\" + name).c_str());
    RemoveDirectoryA((game.path + "\\defrag").c_str());
}
