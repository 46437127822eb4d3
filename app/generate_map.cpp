// The Generate pass of the main dialog: fill the chooser from the map list,
// show the count, pick one entry at random, select it and copy it.
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/clipboard.h"
#include "app/kivo_dlg.h"
#include "app/progress_dlg.h"
#include "files/file.h"
#include "maplist/batch.h"
#include "maplist/maplist.h"
#include "maplist/random_pick.h"
#include "platform/chooser_order.h"

namespace {
// How often one pass runs maplist.bat when the list is missing: a batch file
// that did not make the list once will not make it on a second run.
constexpr int kMapListBatchRuns = 1;
// How long a batch runs before the player is shown that the list is being made.
constexpr unsigned kQuietBatchMilliseconds = 1000;

// The names of a list's bytes, made in those bytes' own memory, in the chooser's order.
ChooserNames SortedNames(std::string bytes, int& count)
{
    std::vector<size_t> starts;
    count = TakeMapNames(bytes, starts);
    ChooserNames names(std::move(bytes), std::move(starts));
    names.Sort();
    return names;
}

// A list read before the first pass: the file still open, what tells its bytes, and its names.
struct ReadAhead {
    File list;
    size_t size;
    size_t hash;
    int count;
    ChooserNames names;
};

std::future<std::optional<ReadAhead>>& ReadingAhead()
{
    static std::future<std::optional<ReadAhead>> reading;
    return reading;
}

// The list read ahead, once it is read; empty when none was, or it was taken.
std::optional<ReadAhead> TakeReadAhead()
{
    std::future<std::optional<ReadAhead>>& reading = ReadingAhead();
    return reading.valid() ? reading.get() : std::nullopt;
}
}  // namespace

void StartReadingMapList()
{
    try {
        ReadingAhead() = std::async(std::launch::async, []() -> std::optional<ReadAhead> {
            std::error_code ec;
            File list = File::OpenForReading(kMapListFile, ec);
            if (!list.IsOpen())
                return std::nullopt;
            std::string bytes = list.ReadAll();
            ReadAhead read{std::move(list), bytes.size(), HashOfList(bytes), 0, ChooserNames()};
            read.names = SortedNames(std::move(bytes), read.count);
            return read;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the first pass reads the list itself.
    }
}

void WaitForMapListReadAhead()
{
    if (ReadingAhead().valid())
        ReadingAhead().wait();
}

void CKivoDlg::GenerateMap()
{
    // The hot key and posted commands still arrive while the batch's window is up.
    if (m_makingList)
        return;
    GenerateMapPass(kMapListBatchRuns);
}

bool CKivoDlg::RunMapListBatch(const std::string& script, std::string& errors)
{
    MapListBatch batch(script);
    bool ended = batch.WaitFor(kQuietBatchMilliseconds);
    if (!ended) {
        m_makingList = true;
        CMapListProgressDlg progress(batch, this);
        ended = progress.DoModal() == IDOK;
        m_makingList = false;
    }
    batch.Stop();  // a batch still running here (the window could not be made) ends now
    errors = batch.ErrorOutput();
    // Where a terminal shows Kivo's standard error, the batch's lines still reach it.
    std::fputs(errors.c_str(), stderr);
    return ended;
}

void CKivoDlg::SayWhyNoMapList(const std::string& errors, const char* outcome)
{
    const std::string reason = LastErrorLine(errors);
    ShowListProblem(std::string(kMapListBatch) + " " + outcome + " (" + kMapListFile + ")" +
                    (reason.empty() ? " and gave no reason." : ":\n\n" + reason));
}

void CKivoDlg::ShowListProblem(const std::string& text)
{
    m_makingList = true;  // the hot key does not run the batch again behind the box
    // Its paths and kivo-maplist's words are UTF-8.
    MessageBoxUtf8(m_hWnd, text.c_str(), AfxGetApp()->m_strAppName, MB_OK | MB_ICONEXCLAMATION);
    m_makingList = false;
}

void CKivoDlg::ShowMessageEntry(const char* message)
{
    m_chooserList.reset();
    m_cbMapList.AddString(message);
    m_cbMapList.SetCurSel(0);
}

void CKivoDlg::GenerateMapPass(int batchRunsLeft)
{
    UpdateData(TRUE);
    if (FollowInstalledMaps(batchRunsLeft))
        return;
    // The first pass takes the names read ahead while the window was being made, when
    // the list is still that file and holds the same bytes; it reads the file it has open.
    std::optional<ReadAhead> ahead = TakeReadAhead();
    if (ahead && !ahead->list.Names(kMapListFile))
        ahead.reset();
    std::error_code ec;
    File list = ahead ? std::move(ahead->list) : File::OpenForReading(kMapListFile, ec);
    if (!list.IsOpen()) {
        const bool missing = NothingThere(ec);
        // Only a list that is not there is made: one that is there but cannot be
        // read is the player's, and stays as it is.
        // A game folder without its own maplist.bat (a first run on Debian) is
        // listed by the one installed with Kivo.
        const bool batchHere = missing && FileOpens(kMapListBatch);
        const std::string installed = missing && !batchHere ? InstalledMapListBatch() : std::string();
        const bool batchThere = batchHere || !installed.empty();
        if (batchThere && batchRunsLeft > 0) {
            std::string errors;
            const bool ended = RunMapListBatch(batchHere ? kMapListBatch : installed, errors);
            GenerateMapPass(batchRunsLeft - 1);
            // The chooser says that there is no list; the player reads why, unless they cancelled.
            if (ended && !FileOpens(kMapListFile))
                SayWhyNoMapList(errors);
        } else {
            // An unreadable list, or still no list after the batch file ran.
            ShowMessageEntry(missing && !batchThere ? "missing maplist.bat" : "can not open maplist");
        }
        UpdateData(FALSE);
        return;
    }

    // Refilling the chooser is most of a pass; when it already holds the names of
    // exactly these bytes (a hot key held down, say), it is left as it is. The
    // list is read once; what the next pass compares with is its size and a hash.
    ChooserList read{0, 0, 0};
    std::string bytes;
    if (ahead) {
        read.hash = HashOfList(list, read.size);
        if (read.size != ahead->size || read.hash != ahead->hash)
            ahead.reset();
    }
    if (!ahead) {
        bytes = list.ReadAll();
        read = {bytes.size(), HashOfList(bytes), 0};
    }
    int count = 0;
    if (m_chooserList && m_chooserList->size == read.size && m_chooserList->hash == read.hash) {
        count = m_chooserList->count;
    } else {
        m_cbMapList.ResetContent();
        // The names are made in the list's own bytes, sorted, and handed to the
        // chooser in its own order, in one move.
        ChooserNames names = ahead ? std::move(ahead->names) : SortedNames(std::move(bytes), count);
        if (ahead)
            count = ahead->count;
        m_cbMapList.AddSortedNames(names);
        m_chooserList.reset(new ChooserList{read.size, read.hash, count});
        ++m_chooserFills;
    }
    if (m_cbMapList.GetCount() == 0) {
        ShowMessageEntry("0 maps in maplist");
        UpdateData(FALSE);
        return;
    }
    std::string newMaps;
    const int newPick = m_newMapsOnly ? PickNewMap(newMaps) : -1;
    char status[300];
    std::snprintf(status, sizeof status, "Mapcount: %d%s%s ", count, newMaps.c_str(),
                  m_listOutOfDate ? ", list out of date" : "");
    m_wndStatusBar.SetText(status, 1, 0);
    list = File();

    const int pick = newPick >= 0 ? newPick : PickRandomIndex(count);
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
