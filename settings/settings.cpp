// The remembered choices under the command line's, the same on both systems.
#include "settings/settings.h"

void AddRememberedChoices(Options& options)
{
    const Settings settings = Settings::Load();
    // --new-maps-only turns it on whatever was remembered.
    if (!options.newMapsOnly)
        options.newMapsOnly = settings.Flag(kNewMapsOnlySetting).value_or(false);
    // Start Map runs it unless --game or KIVO_GAME named another.
    options.chosenGame = settings.Text(kGameSetting).value_or("");
}
