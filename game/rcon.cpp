// The remote console's datagrams, the loading commands, and the pace of Kivo's packets.
#include "game/rcon.h"

#include <vector>

#include "game/system.h"
#include "launch/launch.h"

namespace {
constexpr char kMarker[] = "\xff\xff\xff\xff";

// `datagram`'s text after the marker and `word`'s line, when it is that answer.
std::optional<std::string> Answer(const std::string& datagram, const std::string& word)
{
    const std::string head = kMarker + word + "\n";
    if (datagram.compare(0, head.size(), head) != 0)
        return std::nullopt;
    return datagram.substr(head.size());
}
}  // namespace

std::string NewSecret(size_t bytes)
{
    std::vector<unsigned char> raw(bytes);
    if (bytes == 0 || !RandomBytes(raw.data(), raw.size()))
        return {};
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : raw) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string RconPacket(const std::string& secret, const std::string& command)
{
    return kMarker + std::string("rcon ") + secret + " " + command;
}

std::string StatusPacket() { return kMarker + std::string("getstatus"); }

std::optional<std::string> PrintText(const std::string& datagram) { return Answer(datagram, "print"); }

std::optional<std::string> StatusValue(const std::string& datagram, const std::string& key)
{
    std::optional<std::string> info = Answer(datagram, "statusResponse");
    if (!info)
        return std::nullopt;
    info->erase(std::min(info->find('\n'), info->size()));
    // "\key\value\key\value..."
    for (size_t at = 0; at < info->size() && (*info)[at] == '\\';) {
        const size_t valueAt = info->find('\\', at + 1);
        if (valueAt == std::string::npos)
            break;
        const size_t end = std::min(info->find('\\', valueAt + 1), info->size());
        if (info->compare(at + 1, valueAt - at - 1, key) == 0)
            return info->substr(valueAt + 1, end - valueAt - 1);
        at = end;
    }
    return std::nullopt;
}

std::optional<std::string> StatusMap(const std::string& printText)
{
    if (printText.compare(0, 5, "map: ") == 0)
        return printText.substr(5, printText.find('\n') - 5);
    if (printText.find("Server is not running") != std::string::npos)
        return std::string();
    return std::nullopt;
}

bool FitsInCommand(const std::string& mapText)
{
    for (const char c : mapText)
        if (c == ';' || c == '"' || (static_cast<unsigned char>(c) < 0x20) || c == 0x7f)
            return false;
    return !mapText.empty();
}

bool LoadCommands(int physics, int mode, const std::string& mapText, std::string& lines)
{
    std::vector<std::string> words;
    if (!FitsInCommand(mapText) || !GameArguments(physics, mode, mapText, words))
        return false;
    // The command line's "+" words as console lines: its settings come first, as the
    // engine applies every "+set" before the map. fs_game is the one the game already
    // runs (Kivo started it so), and the running game refuses to change it.
    std::string settings;
    std::string load;
    std::string* line = nullptr;
    for (const std::string& word : words) {
        if (word[0] == '+') {
            line = word == "+set" ? &settings : &load;
            *line += (line->empty() || line->back() == '\n' ? "" : "\n") + word.substr(1);
        } else {
            *line += " " + word;
        }
    }
    std::string kept;
    for (size_t at = 0; at < settings.size();) {
        const size_t end = std::min(settings.find('\n', at), settings.size());
        const std::string setting = settings.substr(at, end - at);
        if (setting.compare(0, 12, "set fs_game ") != 0)
            kept += setting + "\n";
        at = end + 1;
    }
    // What the command line leaves at the profile's value is set to the mode's own here:
    // VQ3 after a CPM load, DeFRaG after a FreeStyle one.
    if (physics == 0)
        kept += "set df_promode 0\n";
    if (mode == 0)
        kept += "set df_gametype 0\n";
    lines = kept + load + "\n";
    return true;
}

void RconPace::Drain(int64_t now, int& count, int64_t& start) const
{
    count = m_count;
    start = m_start;
    if (!m_any) {
        start = now;  // the engine counts an address from its first packet
        return;
    }
    const int64_t interval = now - m_start;
    const int64_t expired = interval / m_period;
    if (expired > count || interval < 0) {
        count = 0;
        start = now;
    } else {
        count -= static_cast<int>(expired);
        start = now - interval % m_period;
    }
}

int64_t RconPace::WaitBefore(int64_t now) const
{
    int count;
    int64_t start;
    Drain(now, count, start);
    return count < m_most ? 0 : start + m_period - now;
}

void RconPace::Sent(int64_t now)
{
    Drain(now, m_count, m_start);
    m_any = true;
    ++m_count;
}
