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
    // The maps without a run, made again when the chooser, the filters or the demos
    // changed; Pick and Left make them when needed, a caller may make them ahead on a
    // thread of its own.
    void Prepare(const FinishedMaps& finished, bool finishedChanged);

private:
    // Each chooser position's state: a bit for each physics the map is left in (of
    // the first name of a map that passes the filters and has no run in it), and
    // whether it was drawn.
    static constexpr unsigned char kDrawn = 4;
    static unsigned char LeftIn(int physics) { return static_cast<unsigned char>(1 << physics); }
    // Prepare's look at the positions from `first` to `end`: how many maps of them are left in each physics.
    void MarkLeft(const FinishedMaps& finished, size_t first, size_t end, int (&unfinished)[2], int (&left)[2]);

    std::shared_ptr<const ChooserNames> m_names = std::make_shared<const ChooserNames>();
    std::vector<unsigned char> m_state;       // by chooser position
    int m_unfinished[2] = {0, 0};             // by physics: the maps without a run, each map once
    int m_left[2] = {0, 0};                   // by physics: how many of them were not drawn in this round
    bool m_stale = true;                      // m_state's bits of the physics are to be made again
    std::unordered_set<std::string> m_drawn;  // this round's maps, kept when the chooser is filled anew
    std::vector<char> m_allowed[2];           // by physics: what SetAllowed let through
    std::string m_last;                       // the map key of the last pick: no new round starts with it
};
