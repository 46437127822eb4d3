// "New maps only": the draw among the maps left.
#include "maplist/new_maps.h"

#include <algorithm>

#include "maplist/random_pick.h"

NewMapsSettings& CommandLineNewMaps()
{
    static NewMapsSettings settings;
    return settings;
}

void NewMapsDraw::SetMaps(const std::vector<std::string>& names)
{
    m_keys.clear();
    m_drawnAt.clear();
    for (const std::string& name : names) {
        m_keys.push_back(MapKey(name));
        m_drawnAt.push_back(m_drawn.count(m_keys.back()) != 0 ? 1 : 0);
    }
    m_stale = true;
}

int NewMapsDraw::Pick(const FinishedMaps& finished, bool finishedChanged, Physics physics, int& left)
{
    // Made again only when the chooser or the demos changed, not at every pick.
    if (m_stale || finishedChanged) {
        for (Physics p : {Physics::Vq3, Physics::Cpm}) {
            std::vector<int>& positions = m_unfinished[static_cast<int>(p)];
            positions.clear();
            std::unordered_set<std::string> seen;  // a name listed twice is one map
            for (size_t i = 0; i < m_keys.size(); ++i) {
                if (!finished.Finished(m_keys[i], p) && seen.insert(m_keys[i]).second)
                    positions.push_back(static_cast<int>(i));
            }
        }
        m_stale = false;
    }
    const std::vector<int>& unfinished = m_unfinished[static_cast<int>(physics)];
    left = 0;
    if (unfinished.empty())
        return -1;
    std::vector<int> candidates;
    for (int i : unfinished) {
        if (m_drawnAt[static_cast<size_t>(i)] == 0)
            candidates.push_back(i);
    }
    if (candidates.empty()) {
        // Every map left was drawn once: a new round.
        m_drawn.clear();
        std::fill(m_drawnAt.begin(), m_drawnAt.end(), 0);
        candidates = unfinished;
    }
    left = static_cast<int>(candidates.size());
    const int pick = candidates[static_cast<size_t>(PickRandomIndex(left))];
    m_drawnAt[static_cast<size_t>(pick)] = 1;
    m_drawn.insert(m_keys[static_cast<size_t>(pick)]);
    return pick;
}
