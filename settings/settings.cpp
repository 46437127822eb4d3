// The remembered choices under the command line's, the same on both systems.
#include "settings/settings.h"

void AddRememberedChoices(Options& options)
{
    const Settings settings = Settings::Load();
    // --new-maps-only turns it on whatever was remembered.
    if (!options.newMapsOnly)
        options.newMapsOnly = settings.Flag(kNewMapsOnlySetting).value_or(false);
    if (!options.showMap)
        options.showMap = settings.Flag(kShowMapSetting).value_or(false);
}
