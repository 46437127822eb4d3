// "Show the map" at 20,000 maps in 5,000 archives: from a selection to the answer the
// dialog takes (the record looked up, the demos' best time, the archive's directory
// read, the levelshot inflated, decoded and fitted), against decoding and fitting the
// same levelshot alone, measured in the same run.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <vector>

#include "maker/map_list.h"
#include "picture/map_show.h"
#include "tests/unit/picture_maker.h"
#include "tests/unit/zip_maker.h"

namespace fs = std::filesystem;

namespace {

constexpr int kArchives = 5000;
constexpr int kMapsAnArchive = 4;
// The logo's box at 96 dots per inch.
constexpr int kBoxWidth = 153;
constexpr int kBoxHeight = 112;

// A levelshot as the game's are: 512 by 384, here a gradient with noise.
const std::string& Levelshot()
{
    static const std::string jpeg = [] {
        std::vector<unsigned char> rgb(512 * 384 * 3);
        unsigned seed = 7;
        for (size_t i = 0; i < rgb.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            rgb[i] = static_cast<unsigned char>((i / 3 % 512) / 2 + (seed >> 28));
        }
        std::string out;
        stbi_write_jpg_to_func(
            [](void* context, void* data, int size) {
                static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
            },
            &out, 512, 384, 3, rgb.data(), 85);
        return out;
    }();
    return jpeg;
}

// The game folder, made once, with kivo-maplist's list and maps file: each archive's
// first map has its levelshot (deflated, as mappers pack them), and 20,000 demos.
const fs::path& GameFolder();

// The maps file as the pick session reads it.
std::shared_ptr<const MapInfoTable> Table()
{
    static const std::shared_ptr<const MapInfoTable> table = [] {
        auto read = std::make_shared<MapInfoTable>();
        std::string error;
        read->Read(GameFolder() / kMapInfoFile, error);
        return read;
    }();
    return table;
}

const fs::path& GameFolder()
{
    static const fs::path folder = [] {
        const fs::path root = fs::temp_directory_path() / "kivo-show-map-bench";
        fs::remove_all(root);
        fs::create_directories(root / "defrag" / "demos");
        for (int i = 0; i < kArchives; ++i) {
            std::vector<ZipEntry> entries;
            std::string defi;
            for (int m = 0; m < kMapsAnArchive; ++m) {
                const std::string map = "map" + std::to_string(i) + "_" + std::to_string(m);
                entries.push_back({"maps/" + map + ".bsp", std::string(200, 'b')});
                defi += "{ map \"" + map + "\" longname \"^1A ^7map\" author \"someone\" style \"run\" cpm \"1\" }\n";
                std::ofstream(root / "defrag" / "demos" / (map + "[df.cpm]00.12.345(me).dm_68"));
            }
            entries.push_back({"levelshots/map" + std::to_string(i) + "_0.jpg", Levelshot(), 8});
            entries.push_back({"scripts/map" + std::to_string(i) + ".defi", defi, 8});
            entries.push_back({"textures/map" + std::to_string(i) + "/wall.tga", std::string(100, 't')});
            std::ofstream(root / "defrag" / ("map" + std::to_string(i) + ".pk3"), std::ios::binary) << MakeZip(entries);
        }
        ProgressReport silent;
        std::ostringstream out;
        std::ostringstream problems;
        MakeMapList(root, silent, out, problems);
        return root;
    }();
    return folder;
}

void BM_DecodeAlone(benchmark::State& state)
{
    GameFolder();
    for (auto _ : state) {
        Picture picture;
        std::string problem;
        benchmark::DoNotOptimize(DecodeLevelshot(Levelshot(), kBoxWidth, kBoxHeight, picture, problem));
    }
}
BENCHMARK(BM_DecodeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// Waits for the worker's answer to each selection, as the dialog does.
class Answers {
public:
    std::function<void(unsigned)> Ready()
    {
        return [this](unsigned serial) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_last = serial;
            m_answered.notify_one();
        };
    }
    void WaitFor(unsigned serial)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_answered.wait(lock, [&] { return m_last == serial; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_answered;
    unsigned m_last = 0;
};

void CheckPicture(benchmark::State& state, const std::optional<MapShown>& shown)
{
    if (!shown || !shown->picture)
        state.SkipWithError(("no picture: " + (shown ? shown->problem : std::string("no answer"))).c_str());
}

// The first selection after the start: the demos read first (the maps file is the pick
// session's, read while the window is made).
void BM_FirstSelection(benchmark::State& state)
{
    GameFolder();
    for (auto _ : state) {
        Answers answers;
        MapShowWorker worker(GameFolder(), "me", kBoxWidth, kBoxHeight, answers.Ready());
        const unsigned serial = worker.Show("map2500_0", Physics::Cpm, Table());
        answers.WaitFor(serial);
        CheckPicture(state, worker.Take(serial));
    }
}
BENCHMARK(BM_FirstSelection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FollowSelection(benchmark::State& state)
{
    Answers answers;
    MapShowWorker worker(GameFolder(), "me", kBoxWidth, kBoxHeight, answers.Ready());
    unsigned seed = 3;
    for (auto _ : state) {
        seed = seed * 1103515245u + 12345u;
        const unsigned serial = worker.Show("map" + std::to_string(seed % kArchives) + "_0", Physics::Cpm, Table());
        answers.WaitFor(serial);
        CheckPicture(state, worker.Take(serial));
    }
}
BENCHMARK(BM_FollowSelection)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
