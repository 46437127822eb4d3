// maplist.bat, which makes the map list: finding it and running it as a child of Kivo's.
#pragma once

#include <memory>
#include <string>

#include "common/map_list_contract.h"

// The batch file that makes the map list.
constexpr const char* kMapListBatch = "maplist.bat";

// The maplist.bat installed with Kivo (Debian: /usr/share/kivo/maplist.bat, found
// from Kivo's own place), for a game folder that has none; empty when there is none.
std::string InstalledMapListBatch();

// The batch file that makes the list here: the game folder's maplist.bat, else the
// installed one; empty when there is neither.
std::string MapListScript();

// maplist.bat running in the working directory through the command interpreter,
// as a child of ours together with every process it starts. Told where to report
// its progress by the environment variable KIVO_MAPLIST_PROGRESS. Stopped when this
// object goes, or when Kivo ends in any way while it runs.
class MapListBatch {
public:
    // Starts `script`: the game folder's maplist.bat, or the installed one (which
    // still runs in, and makes the list of, the working directory).
    explicit MapListBatch(const std::string& script = kMapListBatch);
    ~MapListBatch();
    MapListBatch(const MapListBatch&) = delete;
    MapListBatch& operator=(const MapListBatch&) = delete;

    // Waits up to `milliseconds` for the batch to end by itself; true once it has
    // ended (or never started).
    bool WaitFor(unsigned milliseconds);
    // Ends the batch and every process it started, and waits for them to be gone.
    void Stop();
    // Its latest progress; false while it has reported none.
    bool Progress(MapListProgress& progress) const;
    // The end of what it wrote on its standard error, which Kivo keeps for the
    // player: the reason when it made no list. Where nothing could keep it, a
    // line that says so and why.
    std::string ErrorOutput() const;

private:
    struct Process;  // the system's handles on it
    std::unique_ptr<Process> m_process;
    std::string m_progressFile;  // empty when none could be made
    std::string m_errorFile;     // its standard error, by a name Kivo can open; empty when none could be made
    std::string m_errorsLost;    // then, why not
};
