// The remembered choices on Linux: the file settings in the user's configuration folder.
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "files/file.h"
#include "platform/tell_player.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {
// More than a few lines of choices is no file Kivo wrote.
constexpr uint64_t kMostBytes = 64 * 1024;

// $XDG_CONFIG_HOME/kivo/settings; ~/.config/kivo/settings when the variable is unset,
// empty or relative, as the desktop's base folders are read; empty without either.
fs::path SettingsFile()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && fs::path(config).is_absolute())
        return fs::path(config) / "kivo" / "settings";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return fs::path(home) / ".config" / "kivo" / "settings";
    return {};
}

// The file's lines NAME=VALUE into `values`; an empty line and a line that starts with #
// are passed over. False, with the reason in `why`, when the file is damaged.
bool Parse(std::string_view text, std::map<std::string, std::string>& values, std::string& why)
{
    if (text.find('\0') != std::string_view::npos) {
        why = "it is not text";
        return false;
    }
    int number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        const size_t equals = line.find('=');
        if (equals == 0 || equals == std::string_view::npos) {
            why = "line " + std::to_string(number) + " is no NAME=VALUE";
            return false;
        }
        values[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    }
    return true;
}

// The values in `file`. False, with the reason in `why`, when it is there but cannot be
// read or is damaged; nothing there is no settings, and true.
bool ReadValues(const fs::path& file, std::map<std::string, std::string>& values, std::string& why)
{
    std::error_code ec;
    File opened = File::OpenForReading(file, ec);
    if (!opened.IsOpen()) {
        if (NothingThere(ec))
            return true;
        why = ec.message();
        return false;
    }
    if (opened.Size() > kMostBytes) {
        why = "it is too large";
        return false;
    }
    return Parse(opened.ReadAll(), values, why);
}

// `values` as the file's text.
std::string Text(const std::map<std::string, std::string>& values)
{
    std::string text = "# The choices made in Kivo's window menu; Kivo writes this file.\n";
    for (const auto& [name, value] : values)
        text += name + "=" + value + "\n";
    return text;
}
}  // namespace

Settings Settings::Load()
{
    Settings settings;
    const fs::path file = SettingsFile();
    std::string why;
    if (!file.empty() && !ReadValues(file, settings.m_values, why)) {
        settings.m_values.clear();
        TellPlayer("ignoring the settings in " + file.u8string() + ": " + why);
    }
    return settings;
}

std::optional<bool> Settings::Flag(const char* name) const
{
    const auto found = m_values.find(name);
    if (found == m_values.end() || (found->second != "0" && found->second != "1"))
        return std::nullopt;
    return found->second == "1";
}

std::optional<std::string> Settings::Value(const char* name) const
{
    const auto found = m_values.find(name);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

bool RememberFlag(const char* name, bool on) { return RememberValue(name, on ? "1" : "0"); }

bool RememberValue(const char* name, const std::string& value)
{
    const fs::path file = SettingsFile();
    if (file.empty()) {
        TellPlayer(std::string("cannot remember ") + name + ": neither XDG_CONFIG_HOME nor HOME is set");
        return false;
    }
    // The file as it is now, so that a choice another Kivo made since stays; one that
    // cannot be read was said at the start and is replaced.
    std::map<std::string, std::string> values;
    std::string why;
    if (!ReadValues(file, values, why))
        values.clear();
    values[name] = value;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    Replacement replacement;
    if (!ec && replacement.Begin(file, ec) && replacement.Write(Text(values), ec) && replacement.Finish(ec) &&
        replacement.Replace(ec))
        return true;
    TellPlayer(std::string("cannot remember ") + name + " in " + file.u8string() + ": " + ec.message());
    return false;
}
