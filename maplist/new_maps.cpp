// "New maps only": the draw among the maps left.
#include "maplist/new_maps.h"

#include <algorithm>
#include <string_view>

#include "maplist/random_pick.h"

namespace {
// `key` made the map key of `name`, in the room it has.
const std::string& KeyOf(std::string_view name, std::string& key)
{
    key.assign(name);
    ToMapKey(key);
    return key;
}
}  // namespace

void NewMapsDraw::SetMaps(std::shared_ptr<const ChooserNames> names)
{
    m_names = std::move(names);
    m_drawnAt.assign(m_names->size(), 0);
    std::string key;
    for (size_t i = 0; i < m_drawnAt.size() && !m_drawn.empty(); ++i) {
        if (m_drawn.count(KeyOf((*m_names)[i], key)) != 0)
            m_drawnAt[i] = 1;
    }
    m_stale = true;
}

void NewMapsDraw::SetAllowed(std::vector<char> vq3, std::vector<char> cpm)
{
    m_allowed[0] = std::move(vq3);
    m_allowed[1] = std::move(cpm);
    m_stale = true;
}

void NewMapsDraw::Prepare(const FinishedMaps& finished, bool finishedChanged)
{
    // Counted as it goes and walked in place: a held hot key runs a pass every few milliseconds.
    const auto undrawn = [this](int i) { return m_drawnAt[static_cast<size_t>(i)] == 0; };
    // Made again only when the chooser or the demos changed, not at every pick.
    if (m_stale || finishedChanged) {
        for (std::vector<int>& positions : m_unfinished)
            positions.clear();
        // A name listed twice is one map: in the chooser's order the names of one map
        // (the same but for case) stand together, so each is its first one's neighbour.
        // The names lie in the list's order, not the chooser's: each is asked of memory
        // a few names ahead, so that its wait overlaps the work on those before it.
        constexpr size_t kAhead = 16;
        std::string key;
        std::string previous;
        for (size_t i = 0; i < m_names->size(); ++i) {
            if (i + kAhead < m_names->size())
                __builtin_prefetch(m_names->c_str(i + kAhead));
            KeyOf((*m_names)[i], key);
            if (i > 0 && key == previous)
                continue;
            previous.swap(key);
            const unsigned finishedIn = finished.FinishedIn(previous);
            for (Physics p : {Physics::Vq3, Physics::Cpm}) {
                const std::vector<char>& allowed = m_allowed[static_cast<int>(p)];
                if ((finishedIn >> static_cast<int>(p) & 1) == 0 && (allowed.size() != m_names->size() || allowed[i]))
                    m_unfinished[static_cast<int>(p)].push_back(static_cast<int>(i));
            }
        }
        m_stale = false;
        for (int p = 0; p < 2; ++p)
            m_left[p] = static_cast<int>(std::count_if(m_unfinished[p].begin(), m_unfinished[p].end(), undrawn));
    }
}

int NewMapsDraw::Left(const FinishedMaps& finished, bool finishedChanged, Physics physics, bool rounds)
{
    Prepare(finished, finishedChanged);
    const int p = static_cast<int>(physics);
    if (m_unfinished[p].empty())
        return -1;
    return rounds && m_left[p] > 0 ? m_left[p] : static_cast<int>(m_unfinished[p].size());  // else a new round
}

int NewMapsDraw::Pick(const FinishedMaps& finished, bool finishedChanged, Physics physics, int& left, bool rounds)
{
    const auto undrawn = [this](int i) { return m_drawnAt[static_cast<size_t>(i)] == 0; };
    Prepare(finished, finishedChanged);
    const int p = static_cast<int>(physics);
    left = 0;
    if (m_unfinished[p].empty())
        return -1;
    std::string key;
    if (!rounds) {
        left = static_cast<int>(m_unfinished[p].size());
        const int pick = m_unfinished[p][static_cast<size_t>(FairRandomIndex(left))];
        m_last = KeyOf((*m_names)[static_cast<size_t>(pick)], key);
        return pick;
    }
    // The map the last round ended on, when the new round has another to start with.
    int last = -1;
    if (m_left[p] == 0) {
        // Every map left was drawn once: a new round.
        m_drawn.clear();
        std::fill(m_drawnAt.begin(), m_drawnAt.end(), 0);
        for (int q = 0; q < 2; ++q)
            m_left[q] = static_cast<int>(m_unfinished[q].size());
        if (m_left[p] > 1) {
            for (int i : m_unfinished[p]) {
                if (KeyOf((*m_names)[static_cast<size_t>(i)], key) == m_last)
                    last = i;
            }
        }
    }
    left = m_left[p];
    int position = FairRandomIndex(last < 0 ? left : left - 1);
    const int pick = *std::find_if(m_unfinished[p].begin(), m_unfinished[p].end(),
                                   [&](int i) { return undrawn(i) && i != last && position-- == 0; });
    m_drawnAt[static_cast<size_t>(pick)] = 1;
    for (int q = 0; q < 2; ++q) {
        if (std::binary_search(m_unfinished[q].begin(), m_unfinished[q].end(), pick))
            --m_left[q];
    }
    m_last = KeyOf((*m_names)[static_cast<size_t>(pick)], key);
    m_drawn.insert(m_last);
    return pick;
}
