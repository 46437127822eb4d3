// The Generate pass of the real dialog under Wine, against a baseline measured
// in the same run: adding the same names, sorted, one at a time to the same sorted
// combo box with its redraw off, as a bare Win32 program would fill it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/kivo_dlg.h"
#include "maplist/maplist.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT WM_RUN_BENCH = WM_APP + 1;

// Sorts its own copy and takes the middle sample, so one slow outlier does not move the result. It
// needs at least one sample: 5 give index 2, 3 give index 1.
double MedianMs(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

class BenchDlg : public CKivoDlg {
public:
    int repetitions = 0;
    double changedMs = 0;
    double sameMs = 0;
    double baselineMs = 0;

protected:
    BOOL OnInitDialog() override
    {
        const BOOL result = CKivoDlg::OnInitDialog();
        // Posted rather than called, so the measuring starts from the message loop, after the
        // dialog's own start-up has returned.
        PostMessageA(m_hWnd, WM_RUN_BENCH, 0, 0);
        return result;
    }

    LRESULT OnRunBench(WPARAM, LPARAM)
    {
        using Clock = std::chrono::steady_clock;
        std::vector<std::string> cleaned;
        std::FILE* f = std::fopen(kMapListFile, "rb");
        // Read with the program's own reader and sorted before the clock starts, so the baseline
        // times nothing but filling the box.
        ReadMapList(f, [&](const char* name) { cleaned.emplace_back(name); });
        std::fclose(f);
        std::sort(cleaned.begin(), cleaned.end(), [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });

        std::vector<double> changed;
        std::vector<double> same;
        std::vector<double> baseline;
        const auto since = [](Clock::time_point start) {
            return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        };
        for (int i = 0; i < repetitions; ++i) {
            auto start = Clock::now();
            m_cbMapList.SendMessage(WM_SETREDRAW, FALSE);
            m_cbMapList.ResetContent();
            for (const std::string& name : cleaned)
                m_cbMapList.AddString(name.c_str());
            // Turning redraw back on paints nothing by itself, hence the invalidation after it.
            m_cbMapList.SendMessage(WM_SETREDRAW, TRUE);
            InvalidateRect(m_cbMapList.m_hWnd, nullptr, TRUE);
            baseline.push_back(since(start));

            // A list that changed since the last pass: one more line at its end.
            std::FILE* out = std::fopen(kMapListFile, "ab");
            // The number makes each round's line new, so the list's bytes differ from those the
            // chooser was last filled from and the pass has to fill it again. The write stays
            // outside the timing.
            std::fprintf(out, "maps/extra%d.bsp\r\n", i);
            std::fclose(out);
            start = Clock::now();
            GenerateMap();
            changed.push_back(since(start));

            // Nothing has touched the file since the pass above, so this one meets the list it
            // already knows.
            start = Clock::now();
            GenerateMap();
            same.push_back(since(start));
        }
        changedMs = MedianMs(changed);
        sameMs = MedianMs(same);
        baselineMs = MedianMs(baseline);
        EndDialog(IDOK);
        return 0;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BenchDlg, CKivoDlg)
    ON_MESSAGE(WM_RUN_BENCH, &BenchDlg::OnRunBench)
END_MESSAGE_MAP()

}  // namespace

int main()
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    AfxWinInit(GetModuleHandleA(nullptr));

    const fs::path folder = fs::temp_directory_path() / "kivo-bench";
    fs::create_directories(folder);
    // The list is opened by a relative name, so this must come before it is written and the dialog
    // starts.
    fs::current_path(folder);
    std::printf("%8s %16s %8s %18s %16s\n", "names", "new_list_ms", "ratio", "same_list_ms", "addstring_ms");
    for (int names : {20000, 100000}) {
        std::string list;
        unsigned seed = 7;
        for (int i = 0; i < names; ++i) {
            // A fixed seed and unsigned wrap-around give the same names in every run. The first
            // step makes seed 3429651764: 52332 % 26 is 20, a 'u', and the line is
            // maps/umap641477_0.bsp. The index at the end keeps names distinct.
            seed = seed * 1103515245u + 12345u;
            list += "maps/" + std::string(1, static_cast<char>('a' + (seed >> 16) % 26)) + "map" +
                    std::to_string(seed % 1000003) + "_" + std::to_string(i) + ".bsp\r\n";
        }
        // Binary mode keeps each \r\n as written, and truncating drops the extra lines of the
        // previous size.
        std::FILE* f = std::fopen(kMapListFile, "wb");
        std::fwrite(list.data(), 1, list.size(), f);
        std::fclose(f);

        BenchDlg dlg;
        dlg.repetitions = names > 20000 ? 3 : 5;
        AfxGetApp()->m_pMainWnd = &dlg;
        dlg.DoModal();
        std::printf("%8d %16.1f %8.2f %18.1f %16.1f\n", names, dlg.changedMs, dlg.changedMs / dlg.baselineMs, dlg.sameMs,
                    dlg.baselineMs);
    }
    // Windows does not delete a process's current folder, so it is left first.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    return 0;
}
