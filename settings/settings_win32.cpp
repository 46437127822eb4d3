// The remembered choices on Windows: values of the application's profile in the registry.
#include <string>

#include "framework/afxwin.h"
#include "platform/tell_player.h"
#include "settings/settings.h"

namespace {
// The profile's section the choices are kept in.
constexpr char kSection[] = "Settings";
// What stands for a flag never written: neither on (1) nor off (0).
constexpr int kNotWritten = -1;
}  // namespace

Settings Settings::Load() { return Settings(); }

std::optional<bool> Settings::Flag(const char* name) const
{
    const UINT value = AfxGetApp()->GetProfileInt(kSection, name, kNotWritten);
    if (value > 1)
        return std::nullopt;
    return value == 1;
}

std::optional<std::string> Settings::Value(const char* name) const
{
    // A value never written reads as this, which no choice is.
    constexpr char kNone[] = "\n";
    const CString value = AfxGetApp()->GetProfileString(kSection, name, kNone);
    if (value == kNone)
        return std::nullopt;
    return std::string(static_cast<const char*>(value));
}

namespace {
// Says that a choice could not be kept.
bool Kept(bool written, const char* name)
{
    if (written)
        return true;
    TellPlayer(std::string("cannot remember ") + name + " in HKEY_CURRENT_USER\\Software\\" +
               static_cast<const char*>(AfxGetApp()->m_strProfileName) + "\\" + kSection);
    return false;
}
}  // namespace

bool RememberFlag(const char* name, bool on) { return Kept(AfxGetApp()->WriteProfileInt(kSection, name, on ? 1 : 0), name); }

bool RememberValue(const char* name, const std::string& value)
{
    return Kept(AfxGetApp()->WriteProfileString(kSection, name, value.c_str()), name);
}
