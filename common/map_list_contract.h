// What Kivo and kivo-maplist agree on: the list's file name, what Kivo cuts from
// its lines, the variable that names the file kivo-maplist reports its progress
// to, and that report's lines.
#pragma once

#include <string>

// The map list in the game folder.
constexpr const char kMapListFile[] = "maplistdf.txt";

// What Kivo removes from a line of the list, wherever it stands, to show the map's
// name: kivo-maplist leaves out a name that holds any of them, which would reach
// the game changed.
constexpr const char* const kMapListRemovals[] = {"maps/", "Maps/", "MAPS/", ".bsp", ".BSP"};

// What each line kivo-maplist writes on standard error starts with, as a terminal
// shows whose line it is; a box of Kivo's says the line without it.
constexpr const char kMakerLinePrefix[] = "kivo-maplist: ";

// The environment variable that names the file kivo-maplist appends its progress to.
constexpr const char kMapListProgressVariable[] = "KIVO_MAPLIST_PROGRESS";

// One progress report: the archives and map folders read so far out of all of them.
struct MapListProgress {
    long long done = 0;
    long long total = 0;
};

// The report as one line "DONE TOTAL\n", written in one piece so that a reader
// never meets half of it.
std::string ProgressLine(const MapListProgress& progress);

// The last well-formed complete line of `text`; false when there is none.
bool LastProgressLine(const std::string& text, MapListProgress& progress);
