// The pick, without the dialog: the map list of a game folder made into the chooser's
// names, kept following the installed maps, "New maps only" and the draw. The dialog
// asks it for each pass and shows what it answers; it runs the batch when told to.
#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "files/file.h"
#include "maker/list_record.h"
#include "maker/map_info.h"
#include "maker/system.h"
#include "maplist/finished_runs.h"
#include "maplist/new_maps.h"
#include "platform/chooser_order.h"

// The list and, with New maps only, the demos of a game folder, read on threads of
// their own while the window is made, for the first pass to take.
class PickReadAhead {
public:
    PickReadAhead() = default;
    // Nothing is read ahead when no thread can be had: the first pass reads itself.
    // `withList`: the list too, not only the demos of New maps only.
    static PickReadAhead Start(const Options& options, bool withList = true);
    // Waits until the list is read, for a caller that then changes it.
    void WaitForList() const;

private:
    friend class PickSession;
    // A list read: the file still open, what tells its bytes, and its names; with New
    // maps only, the draw among them made with the demos read ahead.
    struct List {
        File file;
        File::Version version;  // the file's before it was read
        size_t size;
        size_t hash;
        int count;
        std::shared_ptr<const ChooserNames> names;
        std::optional<NewMapsDraw> draw;
    };
    struct Demos {
        std::vector<std::filesystem::path> gameFolders;
        FinishedMaps finished;
    };
    // The list's first check, a look at each archive.
    struct Check {
        MapListState state;
        MapListCheck found;
    };
    std::future<std::optional<List>> m_list;
    std::future<Check> m_check;
    std::shared_future<Demos> m_demos;
};

class PickSession {
public:
    explicit PickSession(const Options& options, PickReadAhead ahead = {});

    // What one pass asks the dialog to do, in this order.
    struct Pass {
        // Run this batch (maplist.bat here, or the installed one), then pass again:
        // the list is missing (`listMissing`), or kivo-maplist's list is behind the maps.
        std::string script;
        bool listMissing = false;
        // Fill the chooser anew with Names().
        bool refill = false;
        // Part 1 of the status line; empty: it stays as it is.
        std::string status;
        // A message added to the chooser without clearing it, the first entry then
        // selected; null: the entry `pick` is selected and copied, or with New maps only
        // the entry of the name `pickName` (the chooser's own order may not be
        // Names()': on Windows the system's control sorts).
        const char* message = nullptr;
        int pick = -1;
        std::string pickName;
    };
    // The next pass, in the selected physics; `mayRunBatch`: it may answer with a batch to run.
    Pass Next(bool mayRunBatch, Physics physics);

    // The names of the last fill, in the chooser's order.
    const std::shared_ptr<const ChooserNames>& Names() const { return m_names; }

    // Whether the list in use is behind the installed maps, as the last pass found.
    bool ListOutOfDate() const { return m_listOutOfDate; }
    // Whether the list can be opened now.
    bool ListOpens() const;
    // What the checks of the list found so far.
    const MapListCheck& ListCheck() const { return m_listCheck; }

    // "Update map list": the batch to run, after a list made or edited by hand was kept
    // as maplistdf.txt.bak; empty, with the reason in `problem`, when it cannot run.
    std::string PrepareUpdate(std::string& problem);
    // Whether the list there now is the one kivo-maplist made of the maps installed now.
    bool ListUpdated() const;
    // How many map names kivo-maplist's record says the list leaves out, the first few in `first`.
    int LeftOut(std::vector<LeftOutMap>& first) const;

    bool NewMapsOnly() const { return m_choices.newMapsOnly; }
    // Part 1 of the status line for the names held now, without a pick: the count, and
    // with New maps only how many the next pick in that physics draws among. Empty
    // while no list was read.
    std::string CountText(Physics physics);
    // Waits until demo folders that changed are read again, for a caller that then picks.
    void WaitForDemos() const;
    void SetNewMapsOnly(bool on) { m_choices.newMapsOnly = on; }
    // "Load picks in the game": with it the draw is the fair one.
    void SetInGame(bool on) { m_choices.inGame = on; }

    // The pick filters as the window menu sets them, and all the choices the draw
    // goes by (New maps only, the filters, "Load picks in the game").
    void SetFilters(bool defragOnly, bool forPhysics, const std::string& style);
    const Options& Choices() const { return m_choices; }
    // What kivo-maplist found of each map (maplistdf.txt.maps), read on a thread while a
    // filter is on or `WantMapTable` asked for it, read again when the file changes;
    // empty until read. For the map's picture as well as the filters.
    void WantMapTable(bool on);
    std::shared_ptr<const MapInfoTable> MapTable();

    const std::filesystem::path& GameFolder() const { return m_folder; }

private:
    // The list in `file` made into the chooser's names, or the chooser's names kept
    // when they are those of the same bytes; `refill` says which.
    int TakeNames(File& file, std::optional<PickReadAhead::List>& ahead, bool& refill);
    // With New maps only or a filter: the position among the names of this pass's pick,
    // or -1 for a pick among all maps (every map finished, none passes the filters);
    // `status` gets what the status line adds.
    int PickNewMap(Physics physics, std::string& status);
    // How many the next pick draws among, for the status line, as PickNewMap says it.
    std::string LeftText(int left, Physics physics) const;
    // The draw made ready for the names held, the filters and the maps file as they are
    // now; true when the demos of New maps only changed.
    bool PrepareDraw();
    // The runs the draw leaves out: New maps only's, else none.
    const FinishedMaps& Finished() const;
    // Takes a maps file read, or starts reading one that changed; `wait`: until it is read.
    void RefreshMapTable(bool wait);
    // The demos of New maps only taken, or read again, as they stand; true when they changed.
    bool RefreshFinishedMaps();
    std::string StatusText(int count, const std::string& newMaps) const;
    // A message for the chooser after what `pass` already says.
    Pass Message(const char* message, Pass pass);
    Pass Message(const char* message) { return Message(message, Pass()); }

    std::filesystem::path m_folder;  // "." for the working directory
    std::string m_player;
    PickReadAhead m_ahead;
    bool m_listOutOfDate = false;
    MapListCheck m_listCheck;

    // The list the chooser was last filled from (its bytes' size and hash), while it holds exactly its names.
    struct Held {
        size_t size;
        size_t hash;
        int count;
    };
    std::optional<Held> m_held;
    std::shared_ptr<const ChooserNames> m_names = std::make_shared<const ChooserNames>();

    // "New maps only", the filters and "Load picks in the game", for as long as Kivo runs.
    Options m_choices;
    bool m_drawHasNames = false;  // m_newMapsDraw holds the names of the last fill
    bool m_drawHasDemos = false;  // and was made with the demos read ahead
    std::vector<std::filesystem::path> m_gameFolders;  // where the demos are, found at the first pick
    FinishedMaps m_finishedMaps;
    std::future<FinishedMaps> m_rereading;  // the demos read again after they changed
    NewMapsDraw m_newMapsDraw;

    // The maps file, and what the filters let through of the names held.
    bool m_wantTable = false;
    FileIdentity m_tableFile;  // of the file read, or being read
    std::future<std::shared_ptr<const MapInfoTable>> m_tableReading;
    std::shared_ptr<const MapInfoTable> m_table = std::make_shared<const MapInfoTable>();
    bool m_masksStale = true;       // the draw's masks are to be made again
    bool m_drewNewMapsOnly = false;  // the mode the draw was made ready for
    int m_passing[2] = {0, 0};      // by physics: how many names pass the filters
};
