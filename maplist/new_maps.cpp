// "New maps only": the draw among the maps left.
#include "maplist/new_maps.h"

#include <algorithm>
#include <string_view>

#include "maplist/random_pick.h"

void NewMapsDraw::SetMaps(std::vector<std::string> names)
{
    m_keys = std::move(names);
    m_drawnAt.assign(m_keys.size(), 0);
    for (size_t i = 0; i < m_keys.size(); ++i) {
        ToMapKey(m_keys[i]);
        if (!m_drawn.empty() && m_drawn.count(m_keys[i]) != 0)
            m_drawnAt[i] = 1;
    }
    m_stale = true;
}

int NewMapsDraw::Pick(const FinishedMaps& finished, bool finishedChanged, Physics physics, int& left)
{
    // Counted as it goes and walked in place: a held hot key runs a pass every few milliseconds.
    const auto undrawn = [this](int i) { return m_drawnAt[static_cast<size_t>(i)] == 0; };
    // Made again only when the chooser or the demos changed, not at every pick.
    if (m_stale || finishedChanged) {
        for (std::vector<int>& positions : m_unfinished)
            positions.clear();
        MapKeyBits seen;  // a name listed twice is one map
        seen.Reserve(m_keys.size());
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (seen.Add(m_keys[i], 1) != 0)
                continue;
            const unsigned finishedIn = finished.FinishedIn(m_keys[i]);
            for (Physics p : {Physics::Vq3, Physics::Cpm}) {
                if ((finishedIn >> static_cast<int>(p) & 1) == 0)
                    m_unfinished[static_cast<int>(p)].push_back(static_cast<int>(i));
            }
        }
        m_stale = false;
        for (int p = 0; p < 2; ++p)
            m_left[p] = static_cast<int>(std::count_if(m_unfinished[p].begin(), m_unfinished[p].end(), undrawn));
    }
    const int p = static_cast<int>(physics);
    left = 0;
    if (m_unfinished[p].empty())
        return -1;
    if (m_left[p] == 0) {
        // Every map left was drawn once: a new round.
        m_drawn.clear();
        std::fill(m_drawnAt.begin(), m_drawnAt.end(), 0);
        for (int q = 0; q < 2; ++q)
            m_left[q] = static_cast<int>(m_unfinished[q].size());
    }
    left = m_left[p];
    int position = PickRandomIndex(left);
    const int pick = *std::find_if(m_unfinished[p].begin(), m_unfinished[p].end(),
                                   [&](int i) { return undrawn(i) && position-- == 0; });
    m_drawnAt[static_cast<size_t>(pick)] = 1;
    for (int q = 0; q < 2; ++q) {
        if (std::binary_search(m_unfinished[q].begin(), m_unfinished[q].end(), pick))
            --m_left[q];
    }
    m_drawn.insert(m_keys[static_cast<size_t>(pick)]);
    return pick;
}
