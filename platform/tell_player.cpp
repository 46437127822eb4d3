// What Kivo tells the player on standard error, after the program's name.
#include "platform/tell_player.h"

#include <cstdio>

namespace {
std::string& Name()
{
    static std::string name = kCommandName;
    return name;
}
}  // namespace

void SetProgramName(const char* path)
{
    if (path == nullptr || *path == '\0')
        return;
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
#ifdef _WIN32
        if (*p == '/' || *p == '\\')
#else
        if (*p == '/')
#endif
            name = p + 1;
    }
    if (*name != '\0')
        Name() = name;
}

const std::string& ProgramName() { return Name(); }

std::string PlayerLine(const std::string& text) { return ProgramName() + ": " + text + "\n"; }

std::string BoxText(const std::string& lines)
{
    const std::string name = ProgramName() + ": ";
    std::string text;
    for (size_t at = 0; at < lines.size();) {
        size_t end = lines.find('\n', at);
        end = end == std::string::npos ? lines.size() : end + 1;
        std::string line = lines.substr(at, end - at);
        if (line.compare(0, name.size(), name) == 0) {
            line.erase(0, name.size());
            if (!line.empty() && line[0] >= 'a' && line[0] <= 'z')
                line[0] = static_cast<char>(line[0] - 'a' + 'A');
        }
        text += line;
        at = end;
    }
    return text;
}

void TellPlayer(const std::string& text)
{
    std::fputs(PlayerLine(text).c_str(), stderr);
    std::fflush(stderr);
}
