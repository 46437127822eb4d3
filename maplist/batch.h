// maplist.bat, which makes the map list: finding it, and what its run reports.
#pragma once

#include <filesystem>
#include <string>

#include "common/map_list_contract.h"
#include "process/process.h"

// The batch file that makes the map list.
constexpr const char* kMapListBatch = "maplist.bat";

// The maplist.bat installed with Kivo (Debian: /usr/share/kivo/maplist.bat, found
// from Kivo's own place), for a game folder that has none; empty when there is none.
std::string InstalledMapListBatch();

// The batch file that makes the list of the game folder `game`: its own maplist.bat
// (named as the batch is run, from the game folder), else the installed one; empty
// when there is neither.
std::string MapListScript(const std::filesystem::path& game);

// maplist.bat running in the working directory through the command interpreter,
// as a child of ours together with every process it starts. Told where to report
// its progress by the environment variable KIVO_MAPLIST_PROGRESS. Stopped when this
// object goes, or when Kivo ends in any way while it runs.
class MapListBatch {
public:
    // Starts `script`: the game folder's maplist.bat, or the installed one (which
    // still runs in, and makes the list of, the working directory).
    explicit MapListBatch(const std::string& script = kMapListBatch) : m_run(script, kMapListProgressVariable) {}

    // Waits up to `milliseconds` for the batch to end by itself; true once it has
    // ended (or never started).
    bool WaitFor(unsigned milliseconds) { return m_run.WaitFor(milliseconds); }
    // Ends the batch and every process it started, and waits for them to be gone.
    void Stop() { m_run.Stop(); }
    // Its latest progress; false while it has reported none.
    bool Progress(MapListProgress& progress) const;
    // The end of what it wrote on its standard error, which Kivo keeps for the
    // player: the reason when it made no list. Where nothing could keep it, a
    // line that says so and why.
    std::string ErrorOutput() const;

private:
    ScriptTree m_run;  // its progress file is the tree's report file
};
