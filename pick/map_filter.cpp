// The pick filters and the fair draw's choice.
#include "pick/map_filter.h"


bool FiltersOn(const Options& options) { return options.defragOnly || options.forPhysics || !options.style.empty(); }

bool FairDrawApplies(const Options& options) { return options.newMapsOnly || FiltersOn(options) || options.inGame; }

bool PassesFilters(const MapInfo* map, const Options& options, Physics physics)
{
    // Only a map with a .defi says what it was made for: any filter leaves out the others.
    if (map == nullptr || !map->defi)
        return !FiltersOn(options);
    if (options.forPhysics && !(physics == Physics::Cpm ? map->cpm : map->vq3))
        return false;
    return options.style.empty() || map->style == options.style;
}

std::vector<char> PassingMask(const ChooserNames& names, const MapInfoTable& maps, const Options& options,
                              Physics physics)
{
    std::vector<char> mask;
    if (!FiltersOn(options))
        return mask;
    mask.resize(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        mask[i] = PassesFilters(maps.Find(names[i]), options, physics) ? 1 : 0;
    return mask;
}
