// The pick filters and the fair draw's choice: which maps a pick may draw, by what
// kivo-maplist found of each in the archives, and when every map left is to be as
// likely as any other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/options.h"
#include "maker/map_info.h"
#include "maplist/finished_runs.h"
#include "platform/chooser_order.h"

// The styles --style and the window menu offer, in the menu's order.
constexpr const char* kPickStyles[] = {"run", "accuracy", "level", "training"};

// Whether `style` is one of kPickStyles.
inline bool IsPickStyle(std::string_view style)
{
    for (const char* known : kPickStyles) {
        if (style == known)
            return true;
    }
    return false;
}

// Whether any filter is on.
bool FiltersOn(const Options& options);

// Whether the pick is the fair draw (FairRandomIndex) rather than the generator
// seeded from the clock: with New maps only, a filter or "Load picks in the game".
// With all of them off the pick stays the clock's.
bool FairDrawApplies(const Options& options);

// Whether a map of this description passes the filters in that physics (no
// description: a map kivo-maplist did not describe, no defrag map).
bool PassesFilters(const MapInfo* map, const Options& options, Physics physics);

// For each chooser position, whether its map passes in that physics; all pass
// (an empty mask) while no filter is on.
std::vector<char> PassingMask(const ChooserNames& names, const MapInfoTable& maps, const Options& options,
                              Physics physics);
