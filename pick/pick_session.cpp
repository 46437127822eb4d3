// The pick session: the list read, kept with the installed maps, and drawn from.
#include "pick/pick_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <utility>

#include "maker/list_record.h"
#include "maker/map_scan.h"
#include "maker/system.h"
#include "maplist/batch.h"
#include "maplist/maplist.h"
#include "maplist/random_pick.h"
#include "pick/map_filter.h"

namespace fs = std::filesystem;

namespace {
// The names of a list, read from its start, in the chooser's order; `size` and `hash`
// get what tells the list's bytes, `count` how many names it made.
ChooserNames SortedNames(File& list, size_t& size, size_t& hash, int& count)
{
    ListNames read = ReadListNames(list);
    size = read.size;
    hash = read.hash;
    count = static_cast<int>(read.starts.size());
    ChooserNames names(std::move(read.texts), std::move(read.starts));
    names.Sort();
    return names;
}

bool Opens(const fs::path& path) { return FileOpens(path.u8string()); }
}  // namespace

PickReadAhead PickReadAhead::Start(const Options& options, bool withList)
{
    PickReadAhead ahead;
    const fs::path folder = options.GameFolderOrHere();
    try {
        if (options.newMapsOnly) {
            ahead.m_demos = std::async(std::launch::async, [folder, player = options.player] {
                Demos read{GameFolders(folder), FinishedMaps()};
                read.finished.Update(read.gameFolders, player);
                return read;
            });
        }
        if (!withList)
            return ahead;
        ahead.m_check = std::async(std::launch::async, [folder] {
            PickReadAhead::Check check{MapListState::kUpToDate, MapListCheck()};
            check.state = CheckMapList(LongPathForm(folder), &check.found);
            return check;
        });
        ahead.m_list = std::async(std::launch::async, [folder]() -> std::optional<List> {
            std::error_code ec;
            File list = File::OpenForReading(folder / kMapListFile, ec);
            if (!list.IsOpen())
                return std::nullopt;
            List read{File(), list.CurrentVersion(), 0, 0, 0, ChooserNames()};
            read.names = SortedNames(list, read.size, read.hash, read.count);
            read.file = std::move(list);
            return read;
        });
    } catch (const std::system_error&) {
        // No thread to be had: the first pass reads the list and the demos itself.
    }
    return ahead;
}

void PickSession::WaitForDemos() const
{
    if (m_rereading.valid())
        m_rereading.wait();
}

void PickReadAhead::WaitForList() const
{
    if (m_list.valid())
        m_list.wait();
}

PickSession::PickSession(const Options& options, PickReadAhead ahead)
    : m_folder(options.GameFolderOrHere()), m_player(options.player), m_ahead(std::move(ahead)), m_choices(options)
{
    // Read while the window is made, for the first pick.
    RefreshMapTable(false);
}

bool PickSession::ListOpens() const { return Opens(m_folder / kMapListFile); }

PickSession::Pass PickSession::Message(const char* message, Pass pass)
{
    // The chooser then holds more than the names.
    m_held.reset();
    pass.message = message;
    return pass;
}

PickSession::Pass PickSession::Next(bool mayRunBatch, Physics physics)
{
    Pass pass;
    const fs::path listPath = m_folder / kMapListFile;
    // A list kivo-maplist made that the installed maps have left behind is made again
    // first; one made or edited by hand stays as it is, and the status line says it is behind.
    m_listOutOfDate = false;
    // The first pass takes the check made while the window was being made.
    std::optional<PickReadAhead::Check> checked;
    if (m_ahead.m_check.valid())
        checked = m_ahead.m_check.get();
    if (Opens(listPath)) {
        if (checked)
            m_listCheck = std::move(checked->found);
        const MapListState state = checked ? checked->state : CheckMapList(LongPathForm(m_folder), &m_listCheck);
        m_listOutOfDate = state != MapListState::kUpToDate;
        if (state == MapListState::kMadeOutOfDate && mayRunBatch) {
            // kivo-maplist renames the new list into place when it is whole: until then,
            // and after a failure, the old one is read.
            pass.script = MapListScript(m_folder);
            if (!pass.script.empty())
                return pass;
        }
    }
    // The first pass takes the names read ahead while the window was being made, when
    // the list is still that file and holds the same bytes; it reads the file it has open.
    std::optional<PickReadAhead::List> ahead = m_ahead.m_list.valid() ? m_ahead.m_list.get() : std::nullopt;
    if (ahead && !ahead->file.Names(listPath))
        ahead.reset();
    std::error_code ec;
    File list = ahead ? std::move(ahead->file) : File::OpenForReading(listPath, ec);
    if (!list.IsOpen()) {
        // Only a list that is not there is made: one that is there but cannot be read
        // is the player's, and stays as it is. A game folder without its own maplist.bat
        // (a first run on Debian) is listed by the one installed with Kivo.
        const bool missing = NothingThere(ec);
        const bool batchHere = missing && Opens(m_folder / kMapListBatch);
        const std::string installed = missing && !batchHere ? InstalledMapListBatch() : std::string();
        const bool batchThere = batchHere || !installed.empty();
        if (batchThere && mayRunBatch) {
            pass.script = batchHere ? kMapListBatch : installed;
            pass.listMissing = true;
            return pass;
        }
        // An unreadable list, or still no list after the batch file ran.
        return Message(missing && !batchThere ? "missing maplist.bat" : "can not open maplist");
    }

    const int count = TakeNames(list, ahead, pass.refill);
    if (m_names->empty())
        return Message("0 maps in maplist", pass);
    std::string newMaps;
    const int newPick = m_choices.newMapsOnly || FiltersOn(m_choices) ? PickNewMap(physics, newMaps) : -1;
    pass.status = StatusText(count, newMaps);
    list = File();

    if (newPick >= 0)
        pass.pickName = (*m_names)[static_cast<size_t>(newPick)];
    else
        pass.pick = FairDrawApplies(m_choices) ? FairRandomIndex(count) : PickRandomIndex(count);
    if (!Opens(listPath))
        return Message("can not open maplist", pass);
    return pass;
}

int PickSession::TakeNames(File& list, std::optional<PickReadAhead::List>& ahead, bool& refill)
{
    // Refilling the chooser is most of a pass; when it already holds the names of
    // exactly these bytes (a hot key held down, say), it is left as it is: what a
    // pass compares with is the list's size and a hash, taken as it is read. The list
    // read ahead is the file open here: unchanged, its size and hash stand.
    Held read{0, 0, 0};
    if (ahead && list.Unchanged(ahead->version)) {
        read = {ahead->size, ahead->hash, ahead->count};
    } else {
        // Where the file's times cannot tell, its bytes do.
        read.hash = HashOfList(list, read.size);
        if (ahead && (read.size != ahead->size || read.hash != ahead->hash))
            ahead.reset();
        if (ahead)
            read.count = ahead->count;
    }
    if (m_held && m_held->size == read.size && m_held->hash == read.hash)
        return m_held->count;
    // The names are made as the list is read (again, for a list that changed), sorted,
    // and handed to the chooser in its own order, in one move.
    if (ahead)
        m_names = std::make_shared<const ChooserNames>(std::move(ahead->names));
    else
        m_names = std::make_shared<const ChooserNames>(SortedNames(list, read.size, read.hash, read.count));
    m_held = read;
    m_drawHasNames = false;
    m_masksStale = true;
    refill = true;
    return read.count;
}

bool PickSession::RefreshFinishedMaps()
{
    // The game folders kivo-maplist reads, found once. Their demo folders are read
    // again only when they changed, and then on a thread of their own once a first
    // read stands: a pick draws among the runs known until the new read is there (a
    // big demo folder takes long to list on some systems, and the map just finished
    // was drawn in this round already).
    bool changed = false;
    if (m_ahead.m_demos.valid()) {
        PickReadAhead::Demos read = m_ahead.m_demos.get();
        m_gameFolders = std::move(read.gameFolders);
        m_finishedMaps = std::move(read.finished);
        changed = true;
    }
    if (m_gameFolders.empty())
        m_gameFolders = GameFolders(m_folder);
    if (m_rereading.valid() && m_rereading.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        m_finishedMaps = m_rereading.get();
        changed = true;
    }
    if (!m_finishedMaps.WasRead()) {
        changed = m_finishedMaps.Update(m_gameFolders, m_player) || changed;
    } else if (!m_rereading.valid() && m_finishedMaps.Stale(m_gameFolders, m_player)) {
        try {
            m_rereading = std::async(std::launch::async,
                                     [finished = m_finishedMaps, folders = m_gameFolders, player = m_player]() mutable {
                                         finished.Update(folders, player);
                                         return finished;
                                     });
        } catch (const std::system_error&) {
            changed = m_finishedMaps.Update(m_gameFolders, m_player) || changed;  // no thread to be had
        }
    }
    return changed;
}

void PickSession::SetFilters(bool defragOnly, bool forPhysics, const std::string& style)
{
    m_choices.defragOnly = defragOnly;
    m_choices.forPhysics = forPhysics;
    m_choices.style = style;
    m_masksStale = true;
    RefreshMapTable(false);
}

void PickSession::WantMapTable(bool on)
{
    m_wantTable = on;
    RefreshMapTable(false);
}

std::shared_ptr<const MapInfoTable> PickSession::MapTable()
{
    RefreshMapTable(false);
    return m_table;
}

void PickSession::RefreshMapTable(bool wait)
{
    if (!FiltersOn(m_choices) && !m_wantTable)
        return;
    if (m_tableReading.valid() &&
        (wait || m_tableReading.wait_for(std::chrono::seconds(0)) == std::future_status::ready)) {
        m_table = m_tableReading.get();
        m_masksStale = true;
    }
    if (m_tableReading.valid())
        return;
    // A look at the file at each pass: kivo-maplist writes it anew after each list it makes.
    const fs::path path = LongPathForm(m_folder) / kMapInfoFile;
    FileIdentity now;
    IdentifyFile(path, now);
    if (now.written == m_tableFile.written && now.came == m_tableFile.came && now.size == m_tableFile.size &&
        now.id == m_tableFile.id)
        return;
    m_tableFile = now;
    const auto read = [path] {
        auto table = std::make_shared<MapInfoTable>();
        std::string error;
        table->Read(path, error);  // none, or damaged: no map is described
        return std::shared_ptr<const MapInfoTable>(std::move(table));
    };
    try {
        m_tableReading = std::async(std::launch::async, read);
    } catch (const std::system_error&) {
        m_tableReading = std::async(std::launch::deferred, read);  // no thread to be had
    }
    if (wait) {
        m_table = m_tableReading.get();
        m_masksStale = true;
    }
}

bool PickSession::PrepareDraw()
{
    // The names are made into keys once each time the chooser is filled, not at every pick.
    if (!m_drawHasNames) {
        m_newMapsDraw.SetMaps(m_names);
        m_drawHasNames = true;
    }
    if (FiltersOn(m_choices))
        RefreshMapTable(true);
    if (m_masksStale) {
        std::vector<char> masks[2];
        for (Physics p : {Physics::Vq3, Physics::Cpm}) {
            masks[static_cast<int>(p)] = PassingMask(*m_names, *m_table, m_choices, p);
            m_passing[static_cast<int>(p)] =
                static_cast<int>(std::count(masks[static_cast<int>(p)].begin(), masks[static_cast<int>(p)].end(), 1));
        }
        m_newMapsDraw.SetAllowed(std::move(masks[0]), std::move(masks[1]));
        m_masksStale = false;
    }
    // The draw's maps left are made again when New maps only is turned on or off.
    bool changed = m_drewNewMapsOnly != m_choices.newMapsOnly;
    m_drewNewMapsOnly = m_choices.newMapsOnly;
    if (m_choices.newMapsOnly)
        changed = RefreshFinishedMaps() || changed;
    return changed;
}

const FinishedMaps& PickSession::Finished() const
{
    // Without New maps only, no run counts as finished.
    static const FinishedMaps kNoneFinished;
    return m_choices.newMapsOnly ? m_finishedMaps : kNoneFinished;
}

std::string PickSession::LeftText(int left, Physics physics) const
{
    if (left >= 0)
        return (m_choices.newMapsOnly ? ", new: " : ", filtered: ") + std::to_string(left);
    if (FiltersOn(m_choices) && m_passing[static_cast<int>(physics)] == 0)
        return ", no map passes the filters";
    return ", all finished";
}

int PickSession::PickNewMap(Physics physics, std::string& status)
{
    const bool changed = PrepareDraw();
    int left = 0;
    int pick = m_newMapsDraw.Pick(Finished(), changed, physics, left, m_choices.newMapsOnly);
    status = LeftText(pick < 0 ? -1 : left, physics);
    if (pick < 0 && FiltersOn(m_choices) && m_passing[static_cast<int>(physics)] > 0) {
        // Every map that passes is finished: drawn among those, as New maps only draws
        // among all maps when all are finished.
        int position = FairRandomIndex(m_passing[static_cast<int>(physics)]);
        const std::vector<char> mask = PassingMask(*m_names, *m_table, m_choices, physics);
        pick = static_cast<int>(std::find_if(mask.begin(), mask.end(), [&](char c) { return c && position-- == 0; }) -
                                mask.begin());
    }
    return pick;
}

std::string PickSession::CountText(Physics physics)
{
    if (!m_held)
        return {};
    std::string newMaps;
    if (m_choices.newMapsOnly || FiltersOn(m_choices)) {
        const bool changed = PrepareDraw();
        newMaps = LeftText(m_newMapsDraw.Left(Finished(), changed, physics, m_choices.newMapsOnly), physics);
    }
    return StatusText(m_held->count, newMaps);
}

std::string PickSession::StatusText(int count, const std::string& newMaps) const
{
    char status[300];
    std::snprintf(status, sizeof status, "Mapcount: %d%s%s ", count, newMaps.c_str(),
                  m_listOutOfDate ? ", list out of date" : "");
    return status;
}

std::string PickSession::PrepareUpdate(std::string& problem)
{
    const std::string script = MapListScript(m_folder);
    if (script.empty()) {
        problem = std::string("The map list (") + kMapListFile + ") cannot be updated: " + kMapListBatch + " is missing.";
        return {};
    }
    const fs::path game = LongPathForm(m_folder);
    if (MapListReadOnly(game)) {
        // kivo-maplist would leave it as it is too: nothing is run, nothing kept.
        problem = std::string("The map list (") + kMapListFile +
                  ") was not updated: it is marked read-only, as the player's own list. Clear its read-only mark "
                  "to have it made anew.";
        return {};
    }
    if (ListOpens() && !MapListMadeByMaker(game)) {
        // The player's own list is kept, replacing an older copy whole.
        std::error_code ec;
        if (!CopyReplacing(game / kMapListFile, game / kMapListBackupFile, ec)) {
            problem = std::string("The map list (") + kMapListFile + ") was not updated: it could not be kept as " +
                      kMapListBackupFile + ": " + ec.message();
            return {};
        }
    }
    return script;
}

bool PickSession::ListUpdated() const
{
    return ListOpens() && !m_listOutOfDate && MapListMadeByMaker(LongPathForm(m_folder));
}
