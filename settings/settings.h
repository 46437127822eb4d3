// The choices the player makes in the window menu, remembered for the next start, per
// user, each one named value. On Windows the values of the application's profile,
// HKEY_CURRENT_USER\Software\Kivo\Settings; on Linux the file settings in
// $XDG_CONFIG_HOME/kivo/ (else ~/.config/kivo/), a line NAME=VALUE each. Nothing is
// written before the player chooses something. One file per system: settings_posix.cpp,
// settings_win32.cpp.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "app/options.h"

// The names the choices are kept under.
constexpr char kNewMapsOnlySetting[] = "NewMapsOnly";
// The pick filters: two flags, and the style's name (empty: any style).
constexpr char kDefragOnlySetting[] = "DefragOnly";
constexpr char kForPhysicsSetting[] = "ForPhysics";
constexpr char kStyleSetting[] = "Style";
// The game's program chosen with "Choose the game..." (a path, UTF-8).
constexpr char kGameSetting[] = "Game";
constexpr char kShowMapSetting[] = "ShowMap";
// "Load picks in the game".
constexpr char kInGameSetting[] = "InGame";

// The choices as they stood at the start.
class Settings {
public:
    // Reads what was remembered. A store that cannot be read, or is damaged, is said in
    // one line on standard error and counts as nothing remembered.
    static Settings Load();
    // A choice on or off; nothing when it was never made (or is not a flag).
    std::optional<bool> Flag(const char* name) const;
    // A choice of text; nothing when it was never made (or is empty).
    std::optional<std::string> Value(const char* name) const;

private:
    // The values read, by name (Linux: the file is read once; Windows reads each when asked).
    std::map<std::string, std::string> m_values;
};

// Remembers a choice from now on, for the Kivo started next (another one running keeps
// what it started with). False, said on standard error, when it could not be kept: the
// choice then holds until Kivo ends.
bool RememberFlag(const char* name, bool on);
// The same for a choice of text. A text of more than one line cannot be kept.
bool RememberValue(const char* name, const std::string& value);

// The remembered choices added to the command line's: an option given wins, and
// without it the choice made last in the window menu holds.
void AddRememberedChoices(Options& options);
