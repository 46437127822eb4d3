// The map chooser and the Generate pass of the real dialog on Linux (Qt
// offscreen), each against a baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/kivo_dlg.h"
#include "maplist/maplist.h"  // kMapListFile
#include "platform/qt/kivo_platform.h"

namespace fs = std::filesystem;

namespace {

HWND g_chooser = nullptr;
CKivoDlg* g_dialog = nullptr;

std::vector<std::string> Names(int count)
{
    std::vector<std::string> names;
    unsigned seed = 7;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        names.push_back(std::string(1, static_cast<char>('a' + (seed >> 16) % 26)) + "map" + std::to_string(seed % 1000003) +
                        "_" + std::to_string(i));
    }
    // In no order at all, as a list made by hand or merged from several may be.
    std::shuffle(names.begin(), names.end(), std::mt19937(11));
    return names;
}

void Fill(const std::vector<std::string>& names)
{
    SendMessageA(g_chooser, CB_RESETCONTENT, 0, 0);
    for (const std::string& name : names)
        SendMessageA(g_chooser, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
}

bool CaseInsensitiveLess(const std::string& a, const std::string& b)
{
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
}

// Baseline for adding: the same names sorted without regard to case in a vector.
void BM_SortNamesBaseline(benchmark::State& state)
{
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end(), CaseInsensitiveLess);
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_SortNamesBaseline)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AddStringOneAtATime(benchmark::State& state)
{
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    for (auto _ : state)
        Fill(names);
}
BENCHMARK(BM_AddStringOneAtATime)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Opening and closing the drop-down, and typing a letter, with 100 entries (the baseline) and with more.
void BM_OpenDropDown(benchmark::State& state)
{
    Fill(Names(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        SendMessageA(g_chooser, CB_SHOWDROPDOWN, TRUE, 0);
        SendMessageA(g_chooser, CB_SHOWDROPDOWN, FALSE, 0);
    }
}
BENCHMARK(BM_OpenDropDown)->Arg(100)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TypeLetter(benchmark::State& state)
{
    Fill(Names(static_cast<int>(state.range(0))));
    char letter = 'a';
    for (auto _ : state) {
        SendMessageA(g_chooser, WM_CHAR, static_cast<WPARAM>(letter), 0);
        letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
    }
}
BENCHMARK(BM_TypeLetter)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

void WriteList(const std::vector<std::string>& names, int variant)
{
    std::FILE* f = std::fopen(kMapListFile, "wb");
    for (const std::string& name : names)
        std::fprintf(f, "maps/%s.bsp\r\n", name.c_str());
    std::fprintf(f, "maps/variant%d.bsp\r\n", variant);
    std::fclose(f);
}

// Baseline for the pass, with plain code of its own: reading the same file in one
// go, taking each line without its "maps/" and ".bsp", sorting the names in a vector.
void BM_ReadCleanSortBaseline(benchmark::State& state)
{
    WriteList(Names(static_cast<int>(state.range(0))), 0);
    for (auto _ : state) {
        std::string bytes;
        std::FILE* f = std::fopen(kMapListFile, "rb");
        char chunk[1 << 16];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.append(chunk, n);
        std::fclose(f);
        std::vector<std::string> names;
        for (size_t at = 0; at < bytes.size();) {
            size_t end = bytes.find('\n', at);
            if (end == std::string::npos)
                end = bytes.size();
            size_t from = at, to = end > at && bytes[end - 1] == '\r' ? end - 1 : end;
            if (bytes.compare(from, 5, "maps/") == 0)
                from += 5;
            if (to >= from + 4 && bytes.compare(to - 4, 4, ".bsp") == 0)
                to -= 4;
            if (to > from)
                names.emplace_back(bytes, from, to - from);
            at = end + 1;
        }
        std::sort(names.begin(), names.end(), CaseInsensitiveLess);
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(BM_ReadCleanSortBaseline)->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The whole Generate pass on a list that changed since the last pass.
void BM_GeneratePassNewList(benchmark::State& state)
{
    const std::vector<std::string> names = Names(static_cast<int>(state.range(0)));
    int variant = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteList(names, ++variant);
        state.ResumeTiming();
        g_dialog->GenerateMap();
    }
}
BENCHMARK(BM_GeneratePassNewList)->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The pass again on the same list, as a held hot key runs it.
void BM_GeneratePassSameList(benchmark::State& state)
{
    WriteList(Names(static_cast<int>(state.range(0))), 0);
    g_dialog->GenerateMap();
    for (auto _ : state)
        g_dialog->GenerateMap();
}
BENCHMARK(BM_GeneratePassSameList)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

constexpr UINT WM_RUN_BENCHMARKS = WM_APP + 1;

class BenchDlg : public CKivoDlg {
protected:
    BOOL OnInitDialog() override
    {
        const BOOL result = CKivoDlg::OnInitDialog();
        PostMessageA(m_hWnd, WM_RUN_BENCHMARKS, 0, 0);
        return result;
    }
    LRESULT OnRun(WPARAM, LPARAM)
    {
        g_dialog = this;
        g_chooser = GetDlgItem(m_hWnd, IDC_MAP_LIST);
        benchmark::RunSpecifiedBenchmarks();
        EndDialog(IDOK);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BenchDlg, CKivoDlg)
    ON_MESSAGE(WM_RUN_BENCHMARKS, &BenchDlg::OnRun)
END_MESSAGE_MAP()

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    KivoPlatform platform(argc, argv);
    if (!platform)
        return 1;
    AfxWinInit(GetModuleHandleA(nullptr));
    const fs::path folder = fs::temp_directory_path() / "kivo-chooser-bench";
    fs::create_directories(folder);
    fs::current_path(folder);
    BenchDlg dlg;
    AfxGetApp()->m_pMainWnd = &dlg;
    dlg.DoModal();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    return 0;
}
