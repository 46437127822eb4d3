// What the look at the installed maps adds to start-up: Kivo in a game folder of
// 20,000 maps in 5,000 archives whose list kivo-maplist made (each start compares
// every archive with the record, and finds the list up to date) against Kivo on
// the same list in a folder without archives (nothing to compare), started in
// turns on the same display; medians and their ratio. Then the check of one pick
// alone at 20,000 archives against a stat of each archive, in the same run.
// Usage: staleness_bench KIVO KIVO_MAPLIST [RUNS [ARCHIVES]]; needs DISPLAY and no other program mapping windows.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "bench/time_to_mapped.h"
#include "maker/list_record.h"
#include "maker/map_list.h"
#include "tests/unit/zip_maker.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void MakeArchives(const fs::path& data, int archives, int mapsEach)
{
    fs::create_directories(data);
    for (int i = 0; i < archives; ++i) {
        std::vector<ZipEntry> maps;
        for (int m = 0; m < mapsEach; ++m)
            maps.push_back({"maps/run" + std::to_string(i) + "_" + std::to_string(m) + ".bsp"});
        std::ofstream(data / ("pack" + std::to_string(i) + ".pk3"), std::ios::binary) << MakeZip(maps);
    }
}

// Milliseconds of one call of `what`, the median of `runs`.
template <typename What>
double MedianMs(int runs, What what)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        what();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return bench::Median(ms);
}

// The check one pick makes, at `archives` archives whose list kivo-maplist made, after
// the game wrote its own files into defrag/, against a stat of each archive.
bool MeasureCheck(const fs::path& game, int archives, int runs)
{
    MakeArchives(game / "defrag", archives, 1);
    fs::last_write_time(game / "defrag", fs::file_time_type::clock::now() - std::chrono::hours(1));
    ProgressReport silent;
    std::ostringstream out, problems;
    if (MakeMapList(game, silent, out, problems) != 0) {
        std::fprintf(stderr, "staleness_bench: kivo-maplist failed: %s\n", problems.str().c_str());
        return false;
    }
    std::ofstream(game / "defrag" / "q3config.cfg") << "seta name player\n";
    fs::last_write_time(game / "defrag", fs::file_time_type::clock::now() - std::chrono::minutes(10));
    std::vector<std::string> paths;
    for (int i = 0; i < archives; ++i)
        paths.push_back((game / "defrag" / ("pack" + std::to_string(i) + ".pk3")).string());
    size_t there = 0;
    const double stats = MedianMs(runs, [&] {
        struct stat st;
        for (const std::string& path : paths)
            there += ::stat(path.c_str(), &st) == 0;
    });
    bool upToDate = true;
    const double first = MedianMs(runs, [&] { upToDate = CheckMapList(game) == MapListState::kUpToDate && upToDate; });
    MapListCheck kept;
    CheckMapList(game, &kept);
    const double next =
        MedianMs(runs, [&] { upToDate = CheckMapList(game, &kept) == MapListState::kUpToDate && upToDate; });
    std::printf("one pick's check, %d archives, medians of %d runs:\n", archives, runs);
    std::printf("  a stat of each archive                       %7.2f ms\n", stats);
    std::printf("  the check at a start (folders listed)        %7.2f ms\n", first);
    std::printf("  the check at the next picks                  %7.2f ms   (folders listed %d times)\n", next,
                kept.findings);
    std::printf("  ratio, next picks to a stat of each          %7.3f\n", next / stats);
    if (!upToDate)
        std::printf("  the list was not found up to date\n");
    return upToDate && there == paths.size() * static_cast<size_t>(runs);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: staleness_bench KIVO KIVO_MAPLIST [RUNS [ARCHIVES]]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 15;
    const int archives = argc > 4 ? std::atoi(argv[4]) : 5000;
    xcb_connection_t* x = bench::WatchDisplay();
    if (x == nullptr) {
        std::fprintf(stderr, "staleness_bench: no X display\n");
        return 1;
    }

    // The machine's own per-user game folders take no part.
    const fs::path base = fs::temp_directory_path() / ("kivo-staleness-bench-" + std::to_string(getpid()));
    setenv("HOME", base.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    const fs::path installed = base / "installed";
    const fs::path listOnly = base / "list-only";
    fs::create_directories(installed / "defrag");
    fs::create_directories(listOnly);
    for (int i = 0; i < archives; ++i) {
        std::vector<ZipEntry> maps;
        for (int m = 0; m < 4; ++m)
            maps.push_back({"maps/run" + std::to_string(i) + "_" + std::to_string(m) + ".bsp"});
        std::ofstream(installed / "defrag" / ("pack" + std::to_string(i) + ".pk3"), std::ios::binary) << MakeZip(maps);
    }
    // Installed a while before the list is made, as maps are.
    fs::last_write_time(installed / "defrag", fs::file_time_type::clock::now() - std::chrono::hours(1));
    const std::string make = "cd '" + installed.string() + "' && '" + argv[2] + "' >/dev/null";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "staleness_bench: kivo-maplist failed\n");
        return 1;
    }
    fs::copy_file(installed / "maplistdf.txt", listOnly / "maplistdf.txt");
    const std::string record = Read(installed / "maplistdf.txt.kivo");

    std::vector<double> checked, unchecked;
    for (int i = 0; i < runs; ++i) {
        checked.push_back(bench::TimeToMapped(x, argv[1], installed).ms);
        unchecked.push_back(bench::TimeToMapped(x, argv[1], listOnly).ms);
    }
    const bool remade = Read(installed / "maplistdf.txt.kivo") != record;
    const bool measured = MeasureCheck(base / "check", 20000, runs);
    const double c = bench::Median(checked);
    const double u = bench::Median(unchecked);
    std::printf("start-up to the mapped window, medians of %d runs, %d maps:\n", runs, archives * 4);
    std::printf("  in %5d archives, list made by kivo-maplist   %7.1f ms\n", archives, c);
    std::printf("  the same list, no archives to look at        %7.1f ms\n", u);
    std::printf("  ratio                                        %7.3f   (goal: at most 1.03)\n", c / u);
    if (remade)
        std::printf("  the list was made again: the record did not hold\n");
    fs::remove_all(base);
    xcb_disconnect(x);
    return c > 0 && u > 0 && !remade && measured ? 0 : 1;
}
