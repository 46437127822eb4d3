// kivo-maplist's work: the maps of a game folder into its maplistdf.txt,
// with progress for a program that waits for it.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Tells a waiting program how far the reading is, one line "DONE TOTAL" at a
// time (sources read so far, out of all): "0 TOTAL" first, then at most one
// line each `every`, and "TOTAL TOTAL" last.
class ProgressReport {
public:
    using Clock = std::chrono::steady_clock;
    using Writer = std::function<void(std::string_view line)>;

    // Without a writer it reports nothing and costs nothing.
    explicit ProgressReport(Writer write = {}, std::function<Clock::time_point()> now = Clock::now,
                            Clock::duration every = std::chrono::milliseconds(50));
    void Start(size_t total);
    void Step(size_t done);
    void Finish();

private:
    void Line(size_t done);

    Writer m_write;
    std::function<Clock::time_point()> m_now;
    Clock::duration m_every;
    Clock::time_point m_last{};
    size_t m_total = 0;
};

// Whether `folder` is a game folder: it has a baseq3 or a defrag entry, whatever that is.
bool HoldsGameData(const std::filesystem::path& folder);

// The list's bytes: each line ended by LF.
std::string MapListText(const std::vector<std::string>& lines);

// Writes the list through a new temporary file in the target's folder, renamed
// over `target`, so that no reader ever sees half a list and runs at once do
// not disturb each other. False, with the reason, when it cannot; then nothing
// of the attempt is left behind.
bool WriteMapList(const std::filesystem::path& target, const std::vector<std::string>& lines, std::string& error);
// The same, with the system's reason in `ec`.
bool WriteMapList(const std::filesystem::path& target, const std::vector<std::string>& lines, std::string& error,
                  std::error_code& ec);

// Reads every map of the game folder `game`, writes its maplistdf.txt, prints
// a summary on `out` and each problem on `problems`. The exit status: 0 when
// all went well, 1 when anything could not be read or written. When nothing
// could be read and no map was found the list is left as it was. With `describe`
// (always, but for the benchmark's baseline) it writes the maps file too (map_info.h).
int MakeMapList(const std::filesystem::path& game, ProgressReport& progress, std::ostream& out, std::ostream& problems,
                bool describe = true);
