// The Generate pass of the main dialog: fill the chooser from the map list,
// show the count, pick one entry at random, select it and copy it.
#include <cstdio>
#include <memory>
#include <string>

#include "app/kivo_dlg.h"
#include "maplist/clipboard.h"
#include "maplist/maplist.h"
#include "maplist/random_pick.h"

namespace {
// How often one pass runs maplist.bat when the list is missing: a batch file
// that did not make the list once will not make it on a second run.
constexpr int kMapListBatchRuns = 1;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
}  // namespace

void CKivoDlg::GenerateMap() { GenerateMapPass(kMapListBatchRuns); }

void CKivoDlg::ShowMessageEntry(const char* message)
{
    m_chooserList.reset();
    m_cbMapList.AddString(message);
    m_cbMapList.SetCurSel(0);
}

void CKivoDlg::GenerateMapPass(int batchRunsLeft)
{
    UpdateData(TRUE);
    std::unique_ptr<std::FILE, FileCloser> list(std::fopen(kMapListFile, "rb"));
    if (!list) {
        const bool batchThere = FileOpens(kMapListBatch);
        if (batchThere && batchRunsLeft > 0) {
            RunMapListBatch();
            GenerateMapPass(batchRunsLeft - 1);
        } else {
            // Still no list after the batch file ran: the list is what is missing.
            ShowMessageEntry(batchThere ? "can not open maplist" : "missing maplist.bat");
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
        count = ReadMapList(list.get(), [this](const char* name) { m_cbMapList.AddString(name); });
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
