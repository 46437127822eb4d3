// The progress report's lines, written by kivo-maplist and read by Kivo.
#include "common/map_list_contract.h"

std::string ProgressLine(const MapListProgress& progress)
{
    return std::to_string(progress.done) + ' ' + std::to_string(progress.total) + '\n';
}

namespace {
// "DONE TOTAL": two decimal numbers, the first not above the second.
bool ParseProgressLine(const std::string& line, MapListProgress& progress)
{
    constexpr size_t kMaxDigits = 15;
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || blank == 0 || blank > kMaxDigits || line.size() - blank - 1 > kMaxDigits ||
        blank + 1 == line.size())
        return false;
    long long numbers[2] = {0, 0};
    for (size_t i = 0; i < line.size(); ++i) {
        if (i == blank)
            continue;
        if (line[i] < '0' || line[i] > '9')
            return false;
        long long& n = numbers[i > blank ? 1 : 0];
        n = n * 10 + (line[i] - '0');
    }
    if (numbers[0] > numbers[1])
        return false;
    progress = MapListProgress{numbers[0], numbers[1]};
    return true;
}
}  // namespace

bool LastProgressLine(const std::string& text, MapListProgress& progress)
{
    // Only lines that end in LF are complete; the last one may still be being written.
    size_t end = text.rfind('\n');
    while (end != std::string::npos) {
        const size_t start = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (ParseProgressLine(line, progress))
            return true;
        if (start == std::string::npos)
            break;
        end = start;
    }
    return false;
}

