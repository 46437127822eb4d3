// The Generate pass of the main dialog: fill the chooser from the map list,
// show the count, pick one entry at random, select it and copy it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/kivo_dlg.h"
#include "app/progress_dlg.h"
#include "maplist/clipboard.h"
#include "maplist/maplist.h"
#include "maplist/random_pick.h"

namespace {
// Text order without regard to the case of ASCII letters; texts equal so, by their bytes.
bool CaseBlindLess(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : static_cast<unsigned char>(c); };
        const int ca = lower(a[i]);
        const int cb = lower(b[i]);
        if (ca != cb)
            return ca < cb;
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// How often one pass runs maplist.bat when the list is missing: a batch file
// that did not make the list once will not make it on a second run.
constexpr int kMapListBatchRuns = 1;
// How long a batch runs before the player is shown that the list is being made.
constexpr unsigned kQuietBatchMilliseconds = 1000;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
}  // namespace

void CKivoDlg::GenerateMap()
{
    // The hot key and posted commands still arrive while the batch's window is up.
    if (m_makingList)
        return;
    GenerateMapPass(kMapListBatchRuns);
}

void CKivoDlg::RunMapListBatch(const std::string& script)
{
    MapListBatch batch(script);
    if (batch.WaitFor(kQuietBatchMilliseconds))
        return;
    m_makingList = true;
    CMapListProgressDlg progress(batch, this);
    progress.DoModal();
    m_makingList = false;
}  // a batch still running here (the window could not be made) ends with `batch`

void CKivoDlg::ShowMessageEntry(const char* message)
{
    m_chooserList.reset();
    m_cbMapList.AddString(message);
    m_cbMapList.SetCurSel(0);
}

void CKivoDlg::GenerateMapPass(int batchRunsLeft)
{
    UpdateData(TRUE);
    bool missing = false;
    std::unique_ptr<std::FILE, FileCloser> list(OpenRegularFile(kMapListFile, &missing));
    if (!list) {
        // Only a list that is not there is made: one that is there but cannot be
        // read is the player's, and stays as it is.
        // A game folder without its own maplist.bat (a first run on Debian) is
        // listed by the one installed with Kivo.
        const bool batchHere = missing && FileOpens(kMapListBatch);
        const std::string installed = missing && !batchHere ? InstalledMapListBatch() : std::string();
        const bool batchThere = batchHere || !installed.empty();
        if (batchThere && batchRunsLeft > 0) {
            RunMapListBatch(batchHere ? kMapListBatch : installed);
            GenerateMapPass(batchRunsLeft - 1);
        } else {
            // An unreadable list, or still no list after the batch file ran.
            ShowMessageEntry(missing && !batchThere ? "missing maplist.bat" : "can not open maplist");
        }
        UpdateData(FALSE);
        return;
    }

    // Refilling the chooser is most of a pass; when it already holds the names of
    // exactly these bytes (a hot key held down, say), it is left as it is.
    std::string bytes;
    char chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, list.get())) > 0;)
        bytes.append(chunk, n);
    int count = 0;
    if (m_chooserList && m_chooserList->bytes == bytes) {
        count = m_chooserList->count;
    } else {
        std::rewind(list.get());
        m_cbMapList.ResetContent();
        // The chooser sorts what it is given, and takes a name that sorts last at
        // its end at once: given in an order close to its own, it fills in n log n
        // time whatever the order of the list.
        std::vector<std::string> names;
        count = ReadMapList(list.get(), [&names](const char* name) { names.emplace_back(name); });
        std::sort(names.begin(), names.end(), CaseBlindLess);
        for (const std::string& name : names)
            m_cbMapList.AddString(name.c_str());
        m_chooserList.reset(new ChooserList{std::move(bytes), count});
    }
    if (m_cbMapList.GetCount() == 0) {
        ShowMessageEntry("0 maps in maplist");
        UpdateData(FALSE);
        return;
    }
    char status[300];
    std::snprintf(status, sizeof status, "Mapcount: %d ", count);
    m_wndStatusBar.SetText(status, 1, 0);
    list.reset();

    const int pick = PickRandomIndex(count);
    if (!FileOpens(kMapListFile)) {
        ShowMessageEntry("can not open maplist");
    } else {
        m_cbMapList.SetCurSel(pick);
        CString name;
        m_cbMapList.GetLBText(m_cbMapList.GetCurSel(), name);
        CopyToClipboard(m_hWnd, name);
    }
    UpdateData(FALSE);
}
