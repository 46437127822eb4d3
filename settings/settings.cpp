// The remembered choices under the command line's, the same on both systems.
#include "settings/settings.h"

#include "pick/map_filter.h"

void AddRememberedChoices(Options& options)
{
    const Settings settings = Settings::Load();
    // --new-maps-only turns it on whatever was remembered; so do --defrag-only and
    // --for-physics, and --style chooses its style.
    if (!options.newMapsOnly)
        options.newMapsOnly = settings.Flag(kNewMapsOnlySetting).value_or(false);
    if (!options.defragOnly)
        options.defragOnly = settings.Flag(kDefragOnlySetting).value_or(false);
    if (!options.forPhysics)
        options.forPhysics = settings.Flag(kForPhysicsSetting).value_or(false);
    if (options.style.empty()) {
        const std::string style = settings.Value(kStyleSetting).value_or("");
        if (IsPickStyle(style))
            options.style = style;
    }
    if (!options.inGame)
        options.inGame = settings.Flag(kInGameSetting).value_or(false);
    if (!options.showMap)
        options.showMap = settings.Flag(kShowMapSetting).value_or(false);
    // Start Map runs it unless --game or KIVO_GAME named another.
    options.chosenGame = settings.Value(kGameSetting).value_or("");
}
