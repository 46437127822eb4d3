// "New maps only" on Linux (Qt offscreen): the dialog's start-up and the Generate
// pass with 20,000 maps and 100,000 demos, with the mode and without it in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "app/kivo_dlg.h"
#include "maplist/maplist.h"
#include "platform/qt/kivo_platform.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaps = 20000;
constexpr int kDemos = 100000;

constexpr UINT WM_RUN_BENCHMARKS = WM_APP + 1;

// A dialog that closes as soon as it is up: its start-up (the first pass included).
class StartOnlyDlg : public CKivoDlg {
public:
    using CKivoDlg::CKivoDlg;

protected:
    BOOL OnInitDialog() override
    {
        const BOOL result = CKivoDlg::OnInitDialog();
        EndDialog(IDOK);
        return result;
    }
};

// The dialog the passes run in.
class BenchDlg : public CKivoDlg {
public:
    void SetNewMapsOnly(bool on) { m_pick.SetNewMapsOnly(on); }

protected:
    BOOL OnInitDialog() override
    {
        const BOOL result = CKivoDlg::OnInitDialog();
        PostMessageA(m_hWnd, WM_RUN_BENCHMARKS, 0, 0);
        return result;
    }
    LRESULT OnRun(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BenchDlg, CKivoDlg)
    ON_MESSAGE(WM_RUN_BENCHMARKS, &BenchDlg::OnRun)
END_MESSAGE_MAP()

BenchDlg* g_dialog = nullptr;

// The dialog's start-up: argument 1 with the mode (the demos read from the start, as
// --new-maps-only does), 0 without.
void BM_StartUp(benchmark::State& state)
{
    Options options;
    options.newMapsOnly = state.range(0) != 0;
    for (auto _ : state) {
        StartOnlyDlg dlg(options, PickReadAhead::Start(options));
        dlg.DoModal();
    }
}
BENCHMARK(BM_StartUp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A pass on the same list, as the hot key runs it, with the mode or without.
void BM_GeneratePass(benchmark::State& state)
{
    g_dialog->SetNewMapsOnly(state.range(0) != 0);
    g_dialog->GenerateMap();
    for (auto _ : state)
        g_dialog->GenerateMap();
    g_dialog->SetNewMapsOnly(false);
}
BENCHMARK(BM_GeneratePass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A pass in the mode right after the game recorded a new demo: the folder is read again.
void BM_GeneratePassAfterANewDemo(benchmark::State& state)
{
    g_dialog->SetNewMapsOnly(true);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path demo = fs::path("defrag") / "demos" / ("new" + std::to_string(n++) + "[df.vq3]00.01.000(me).dm_68");
        std::fclose(std::fopen(demo.c_str(), "wb"));
        const auto time = fs::last_write_time(demo.parent_path());
        fs::last_write_time(demo.parent_path(), time + std::chrono::seconds(n));
        state.ResumeTiming();
        g_dialog->GenerateMap();
    }
    g_dialog->SetNewMapsOnly(false);
}
BENCHMARK(BM_GeneratePassAfterANewDemo)->Unit(benchmark::kMillisecond);

LRESULT BenchDlg::OnRun(WPARAM, LPARAM)
{
    g_dialog = this;
    benchmark::RunSpecifiedBenchmarks();
    EndDialog(IDOK);
    return 0;
}

// The game folder: the list, and the demos of the player and of others, a third of
// the maps finished in VQ3, some in CPM, many runs of the same maps.
void MakeGameFolder()
{
    std::FILE* list = std::fopen(kMapListFile, "wb");
    for (int i = 0; i < kMaps; ++i)
        std::fprintf(list, "maps/map%05d.bsp\r\n", (i * 7919) % kMaps);
    std::fclose(list);
    fs::create_directories(fs::path("defrag") / "demos");
    fs::create_directories("baseq3");
    std::FILE* config = std::fopen("baseq3/q3config.cfg", "wb");
    std::fputs("seta name \"^1m^7e\"\n", config);
    std::fclose(config);
    char name[128];
    for (int i = 0; i < kDemos; ++i) {
        const int map = (i * 31) % (kMaps / 3);
        std::snprintf(name, sizeof name, "defrag/demos/map%05d[%s.%s]%02d.%02d.%03d(%s).dm_68", map,
                      i % 2 ? "df" : "mdf", i % 5 ? "vq3" : "cpm", i % 60, i % 59, i % 1000, i % 4 ? "me" : "other");
        std::fclose(std::fopen(name, "wb"));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    KivoPlatform platform(argc, argv);
    if (!platform)
        return 1;
    AfxWinInit(GetModuleHandleA(nullptr));
    const fs::path folder = fs::temp_directory_path() / "kivo-new-maps-bench";
    fs::remove_all(folder);
    fs::create_directories(folder / "home");
    fs::current_path(folder);
    setenv("HOME", (folder / "home").c_str(), 1);  // no per-user folder of the machine's player
    unsetenv("XDG_DATA_HOME");
    MakeGameFolder();
    BenchDlg dlg;
    AfxGetApp()->m_pMainWnd = &dlg;
    dlg.DoModal();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    return 0;
}
