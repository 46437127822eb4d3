// "Show the map" without the dialog: what kivo-maplist recorded of the selected map
// (maplistdf.txt.maps, as the pick session read it), the player's best time from their
// demos and the levelshot decoded, found on a thread of its own so that no pick waits
// for a picture.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "maker/map_info.h"
#include "maplist/finished_runs.h"
#include "picture/levelshot.h"

// The three lines shown beside the picture, colour codes removed.
struct MapTexts {
    std::string name;  // the long name, and who made the map
    std::string kind;  // style and physics, or that it is no defrag map
    std::string time;  // the player's best time in the selected physics
};

// The texts of the chooser's map `map`: `info` is what kivo-maplist recorded of it
// (null: nothing), `bestTime` the player's best time in `physics` in milliseconds (0: none).
MapTexts DescribeMap(std::string_view map, const MapInfo* info, Physics physics, uint32_t bestTime);

// What was found for one selection.
struct MapShown {
    MapTexts texts;
    // The levelshot fitted to the box; none (the logo stays) when the map has none
    // or it was refused, `problem` then saying why.
    std::optional<Picture> picture;
    std::string problem;
};

class MapShowWorker {
public:
    // `ready(serial)` is called on the worker's thread when the answer to the request
    // `serial` can be taken. Pictures are fitted to `boxWidth` by `boxHeight` pixels.
    MapShowWorker(std::filesystem::path gameFolder, std::string player, int boxWidth, int boxHeight,
                  std::function<void(unsigned serial)> ready);
    ~MapShowWorker();
    MapShowWorker(const MapShowWorker&) = delete;
    MapShowWorker& operator=(const MapShowWorker&) = delete;

    // Asks for the map of this chooser name in `physics`, described by `table` (the maps
    // file read; null or empty: nothing recorded); returns the request's serial.
    // The newest request wins: one asked before and not yet answered is dropped. An
    // empty name asks for nothing, and only drops what was asked before.
    unsigned Show(std::string map, Physics physics, std::shared_ptr<const MapInfoTable> table);
    // The answer `ready` announced for `serial`; nothing when a newer request was made
    // since (its own answer follows) or it was taken already.
    std::optional<MapShown> Take(unsigned serial);

private:
    struct Request {
        unsigned serial = 0;
        std::string map;
        Physics physics = Physics::Vq3;
        std::shared_ptr<const MapInfoTable> table;
    };
    void Run();
    MapShown Find(const Request& request);

    const std::filesystem::path m_folder;
    const std::string m_player;
    const int m_boxWidth;
    const int m_boxHeight;
    const std::function<void(unsigned)> m_ready;

    // The worker's own: the demos.
    std::vector<std::filesystem::path> m_gameFolders;
    FinishedMaps m_finished;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    Request m_asked;          // the newest request
    unsigned m_started = 0;   // the serial of the request the worker took last
    unsigned m_answered = 0;  // the serial `m_answer` is for
    std::optional<MapShown> m_answer;
    bool m_stop = false;
    std::thread m_thread;  // last: started once the rest is made
};
