// "New maps only": each pick among the chooser's maps that have no finished run of
// the player in the selected physics and were not drawn before in this round; and,
// with the pick filters, among those that pass them. The draw is the fair one.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "maplist/finished_runs.h"
#include "platform/chooser_order.h"

class NewMapsDraw {
public:
    // The chooser's names in its order, each time it was filled anew; they are read
    // where they are, never copied.
    void SetMaps(std::shared_ptr<const ChooserNames> names);
    // The maps the filters let through, by chooser position, in each physics (VQ3's,
    // CPM's); an empty one lets every map through.
    void SetAllowed(std::vector<char> vq3, std::vector<char> cpm);
    // The chooser position of this pick: the fair draw among the maps left, in the
    // chooser's order; `left` is how many there were. -1 (and `left` 0) when every
    // map allowed is finished in this physics. `finishedChanged`: `finished` was read
    // anew since the last pick. Without `rounds` (the filters alone) it draws among
    // every map allowed and unfinished, and keeps no round.
    int Pick(const FinishedMaps& finished, bool finishedChanged, Physics physics, int& left, bool rounds = true);
    // How many maps the next pick in that physics draws among, as Pick's `left` will
    // say; -1 when every map is finished in it.
    int Left(const FinishedMaps& finished, bool finishedChanged, Physics physics, bool rounds = true);

private:
    // The maps without a run, made again when the chooser or the demos changed.
    void Prepare(const FinishedMaps& finished, bool finishedChanged);

    std::shared_ptr<const ChooserNames> m_names = std::make_shared<const ChooserNames>();
    std::vector<int> m_unfinished[2];         // by physics: positions of maps without a run, each map once
    int m_left[2] = {0, 0};                   // by physics: how many of them were not drawn in this round
    bool m_stale = true;                      // m_unfinished is to be made again
    std::unordered_set<std::string> m_drawn;  // this round's maps, kept when the chooser is filled anew
    std::vector<char> m_drawnAt;              // the same by chooser position
    std::vector<char> m_allowed[2];           // by physics: what SetAllowed let through
    std::string m_last;                       // the map key of the last pick: no new round starts with it
};
