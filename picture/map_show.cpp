// The selected map's description, best time and levelshot, found on the worker's thread.
#include "picture/map_show.h"

#include <utility>

#include "maker/map_scan.h"

// `info` is null when the table has no entry for the map: the bare map name then stands in for the
// long one. A `bestTime` of 0 means no finished run, not a time of zero.
MapTexts DescribeMap(std::string_view map, const MapInfo* info, Physics physics, uint32_t bestTime)
{
    MapTexts texts;
    texts.name = info != nullptr && !info->longName.empty() ? WithoutColourCodes(info->longName) : std::string(map);
    if (info != nullptr && !info->author.empty())
        texts.name += ", by " + WithoutColourCodes(info->author);
    if (info == nullptr)
        texts.kind = "Nothing recorded of this map: update the map list";
    else if (!info->defi)
        texts.kind = "Not a defrag map: no .defi in its archive";
    else
        texts.kind = "Style: " + (info->style.empty() ? std::string("not given") : info->style) + ", physics: " +
                     (info->vq3 && info->cpm ? "VQ3 and CPM"
                      : info->cpm            ? "CPM"
                                             : "VQ3");
    texts.time = std::string("Your best time in ") + (physics == Physics::Cpm ? "CPM" : "VQ3") + ": " +
                 (bestTime == 0 ? std::string("not finished") : RunTimeText(bestTime));
    return texts;
}

// Run starts from the initializer list, possibly before this constructor returns, so what it uses
// must be declared ahead of m_thread.
MapShowWorker::MapShowWorker(std::filesystem::path gameFolder, std::string player, int boxWidth, int boxHeight,
                             std::function<void(unsigned serial)> ready)
    : m_folder(std::move(gameFolder))
    , m_player(std::move(player))
    , m_boxWidth(boxWidth)
    , m_boxHeight(boxHeight)
    , m_ready(std::move(ready))
    , m_thread([this] { Run(); })
{
}

// Joining waits for a Find under way, and for `ready` if it is being called: that callback must
// not wait for the thread destroying the worker.
MapShowWorker::~MapShowWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

// Only the newest request is kept. With 4 being looked up, two calls return 5 and 6; the worker
// then goes straight to 6, and 4's answer is dropped.
unsigned MapShowWorker::Show(std::string map, Physics physics, std::shared_ptr<const MapInfoTable> table)
{
    unsigned serial = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        serial = m_asked.serial + 1;
        m_asked = Request{serial, std::move(map), physics, std::move(table)};
    }
    m_wake.notify_one();
    return serial;
}

std::optional<MapShown> MapShowWorker::Take(unsigned serial)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The second test refuses an answer overtaken by a Show after `ready` was called for it.
    if (serial != m_answered || serial != m_asked.serial)
        return std::nullopt;
    return std::exchange(m_answer, std::nullopt);
}

void MapShowWorker::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Comparing serials catches a Show made during Find, whose notify found nobody waiting.
        m_wake.wait(lock, [this] { return m_stop || m_asked.serial != m_started; });
        if (m_stop)
            return;
        const Request request = m_asked;
        m_started = request.serial;
        // An empty name gets no answer and no `ready` call, but its new serial still outdates
        // earlier answers.
        if (request.map.empty())
            continue;
        // Show and Take need not wait for the disk meanwhile; the copied request keeps its table
        // alive.
        lock.unlock();
        MapShown shown = Find(request);
        lock.lock();
        if (request.serial != m_asked.serial)
            continue;  // a newer selection was made meanwhile: this answer is dropped
        m_answer = std::move(shown);
        m_answered = request.serial;
        // Unlocked so that `ready` may itself call Take: the mutex is not recursive.
        lock.unlock();
        m_ready(request.serial);
        lock.lock();
    }
}

MapShown MapShowWorker::Find(const Request& request)
{
    // The demos are read again when they changed.
    if (m_gameFolders.empty()) {
        // While no folder is found, each request looks again.
        m_gameFolders = GameFolders(m_folder);
        m_finished.KeepBestTimes();
    }
    m_finished.Update(m_gameFolders, m_player);

    MapShown shown;
    const MapInfo* info = request.table != nullptr ? request.table->Find(request.map) : nullptr;
    shown.texts = DescribeMap(request.map, info, request.physics, m_finished.BestTime(request.map, request.physics));
    if (info != nullptr && !info->shotArchive.empty()) {
        Picture picture;
        // A refused picture costs only the picture: the texts are still returned, with the reason
        // in `problem`.
        if (LoadLevelshot(m_folder, info->shotArchive, info->shotEntry, m_boxWidth, m_boxHeight, picture,
                          shown.problem))
            shown.picture = std::move(picture);
        else
            shown.problem = info->shotArchive + " (" + info->shotEntry + "): " + shown.problem;
    }
    return shown;
}
