// kivo-maplist's work on 5,000 archives (about 20,000 maps, each archive with
// its .defi and levelshot), against three baselines measured in the same run: only
// reading each archive's directory bytes with open and pread, listing each archive
// with `unzip -Z1`, and kivo-maplist making the list alone, without the maps file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "maker/map_list.h"
#include "maker/zip_directory.h"
#include "tests/unit/zip_maker.h"

namespace fs = std::filesystem;

namespace {

constexpr int kArchives = 5000;

// The game folder, made once: archives of 1 to 7 maps with a few other files each.
const fs::path& GameFolder()
{
    static const fs::path folder = [] {
        const fs::path root = fs::temp_directory_path() / "kivo-maker-bench";
        fs::remove_all(root);
        fs::create_directories(root / "defrag");
        unsigned seed = 1;
        for (int i = 0; i < kArchives; ++i) {
            std::vector<ZipEntry> entries;
            seed = seed * 1103515245u + 12345u;
            const int maps = 1 + static_cast<int>((seed >> 16) % 7);
            for (int m = 0; m < maps; ++m)
                entries.push_back({"maps/map" + std::to_string(i) + "_" + std::to_string(m) + ".bsp", std::string(200, 'b')});
            entries.push_back({"levelshots/map" + std::to_string(i) + ".jpg", std::string(100, 'j')});
            std::string defi;
            for (int m = 0; m < maps; ++m)
                defi += "{\n  map \"map" + std::to_string(i) + "_" + std::to_string(m) +
                        "\"\n  longname \"^1A map\"\n  author \"someone\"\n  style \"run\"\n  cpm \"1\"\n}\n";
            entries.push_back({"scripts/map" + std::to_string(i) + ".defi", defi, 8});
            entries.push_back({"textures/map" + std::to_string(i) + "/wall.tga", std::string(100, 't')});
            std::ofstream(root / "defrag" / ("map" + std::to_string(i) + ".pk3"), std::ios::binary) << MakeZip(entries);
        }
        return root;
    }();
    return folder;
}

std::vector<fs::path> Archives()
{
    std::vector<fs::path> archives;
    for (const auto& entry : fs::directory_iterator(GameFolder() / "defrag"))
        archives.push_back(entry.path());
    return archives;
}

// Baseline: open each archive, read its end record and the directory bytes it
// points to, with nothing between the program and the system's own calls.
void BM_BareDirectoryRead(benchmark::State& state)
{
    const std::vector<fs::path> archives = Archives();
    std::vector<char> buffer;
    for (auto _ : state) {
        size_t bytes = 0;
        for (const fs::path& path : archives) {
            const int fd = open(path.c_str(), O_RDONLY);
            struct stat status {};
            fstat(fd, &status);
            unsigned char end[22];
            if (pread(fd, end, sizeof end, status.st_size - static_cast<off_t>(sizeof end)) != sizeof end)
                state.SkipWithError("short read");
            const auto u32 = [&](int at) {
                return static_cast<uint32_t>(end[at] | end[at + 1] << 8 | end[at + 2] << 16 | static_cast<uint32_t>(end[at + 3]) << 24);
            };
            buffer.resize(u32(12));
            bytes += static_cast<size_t>(pread(fd, buffer.data(), buffer.size(), u32(16)));
            close(fd);
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_BareDirectoryRead)->Unit(benchmark::kMillisecond);

// kivo-maplist's work: find the archives, read every directory, write the list (and
// with `describe` the maps file).
void MakeList(benchmark::State& state, bool describe)
{
    GameFolder();
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream problems;
        ProgressReport silent;
        if (MakeMapList(GameFolder(), silent, out, problems, describe) != 0)
            state.SkipWithError(problems.str().c_str());
    }
}

// What kivo-maplist does.
void BM_KivoMaplist(benchmark::State& state) { MakeList(state, true); }
BENCHMARK(BM_KivoMaplist)->Unit(benchmark::kMillisecond);

// The third baseline: the list alone, as kivo-maplist made it before it wrote the maps file.
void BM_KivoMaplistListOnly(benchmark::State& state) { MakeList(state, false); }
BENCHMARK(BM_KivoMaplistListOnly)->Unit(benchmark::kMillisecond);

// The other baseline: one `unzip -Z1` process per archive.
void BM_UnzipLoop(benchmark::State& state)
{
    const std::vector<fs::path> archives = Archives();
    for (auto _ : state) {
        size_t lines = 0;
        for (const fs::path& path : archives) {
            std::FILE* out = popen(("unzip -Z1 '" + path.string() + "'").c_str(), "r");
            char line[512];
            while (std::fgets(line, sizeof line, out) != nullptr)
                ++lines;
            pclose(out);
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_UnzipLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
