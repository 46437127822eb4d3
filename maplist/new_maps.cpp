// "New maps only": the draw among the maps left.
#include "maplist/new_maps.h"

#include <algorithm>
#include <string_view>

#include "maplist/random_pick.h"

NewMapsSettings& CommandLineNewMaps()
{
    static NewMapsSettings settings;
    return settings;
}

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
    }
    const std::vector<int>& unfinished = m_unfinished[static_cast<int>(physics)];
    left = 0;
    if (unfinished.empty())
        return -1;
    // Counted and walked in place: a held hot key runs a pass every few milliseconds.
    const auto undrawn = [this](int i) { return m_drawnAt[static_cast<size_t>(i)] == 0; };
    left = static_cast<int>(std::count_if(unfinished.begin(), unfinished.end(), undrawn));
    if (left == 0) {
        // Every map left was drawn once: a new round.
        m_drawn.clear();
        std::fill(m_drawnAt.begin(), m_drawnAt.end(), 0);
        left = static_cast<int>(unfinished.size());
    }
    int position = PickRandomIndex(left);
    const int pick = *std::find_if(unfinished.begin(), unfinished.end(),
                                   [&](int i) { return undrawn(i) && position-- == 0; });
    m_drawnAt[static_cast<size_t>(pick)] = 1;
    m_drawn.insert(m_keys[static_cast<size_t>(pick)]);
    return pick;
}
