// "New maps only": the draw among the maps left.
#include "maplist/new_maps.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <thread>

#include "maplist/random_pick.h"

namespace {
// `key` made the map key of `name`, in the room it has.
const std::string& KeyOf(std::string_view name, std::string& key)
{
    key.assign(name);
    ToMapKey(key);
    return key;
}

// Whether two names are of one map, their map keys the same: the same but for ASCII case.
bool SameMap(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(static_cast<unsigned char>(x)) == AsciiLower(static_cast<unsigned char>(y));
           });
}
}  // namespace

void NewMapsDraw::SetMaps(std::shared_ptr<const ChooserNames> names)
{
    m_names = std::move(names);
    m_state.assign(m_names->size(), 0);
    std::string key;
    for (size_t i = 0; i < m_state.size() && !m_drawn.empty(); ++i) {
        if (m_drawn.count(KeyOf((*m_names)[i], key)) != 0)
            m_state[i] = kDrawn;
    }
    m_stale = true;
}

void NewMapsDraw::SetAllowed(std::vector<char> vq3, std::vector<char> cpm)
{
    // The same filters again (none, most often) keep the maps left made ahead.
    if (vq3 == m_allowed[0] && cpm == m_allowed[1])
        return;
    m_allowed[0] = std::move(vq3);
    m_allowed[1] = std::move(cpm);
    m_stale = true;
}

void NewMapsDraw::MarkLeft(const FinishedMaps& finished, size_t first, size_t end, int (&unfinished)[2], int (&left)[2])
{
    // A name listed twice is one map: in the chooser's order the names of one map
    // (the same but for case) stand together, so each is its first one's neighbour.
    // The names lie in the list's order, not the chooser's: each is asked of memory
    // a few names ahead, so that its wait overlaps the work on those before it.
    constexpr size_t kAhead = 16;
    const ChooserNames& names = *m_names;
    std::string key;
    int counts[2][2] = {};  // kept here, as the other parts' threads count beside this one
    for (size_t i = first; i < end; ++i) {
        if (i + kAhead < end)
            __builtin_prefetch(names.c_str(i + kAhead));
        unsigned char& state = m_state[i];
        state &= kDrawn;
        const std::string_view name = names[i];
        if (i > 0 && SameMap(name, names[i - 1]))
            continue;
        const unsigned finishedIn = finished.FinishedIn(KeyOf(name, key));
        for (int p = 0; p < 2; ++p) {
            const std::vector<char>& allowed = m_allowed[p];
            if ((finishedIn >> p & 1) == 0 && (allowed.size() != names.size() || allowed[i] != 0)) {
                state |= LeftIn(p);
                ++counts[0][p];
                counts[1][p] += (state & kDrawn) == 0;
            }
        }
    }
    for (int p = 0; p < 2; ++p) {
        unfinished[p] = counts[0][p];
        left[p] = counts[1][p];
    }
}

void NewMapsDraw::Prepare(const FinishedMaps& finished, bool finishedChanged)
{
    // Made again only when the chooser or the demos changed, not at every pick; a big
    // list in parts on threads of their own, each waiting for its names' memory.
    if (!m_stale && !finishedChanged)
        return;
    constexpr size_t kPartMost = 1 << 16;
    constexpr size_t kMostParts = 16;
    const size_t count = m_state.size();
    const size_t parts = std::min<size_t>(
        {kMostParts, std::max(1u, std::thread::hardware_concurrency()), (count + kPartMost - 1) / kPartMost});
    int unfinished[kMostParts][2] = {};
    int left[kMostParts][2] = {};
    std::vector<std::thread> threads;
    for (size_t part = 1; part < parts; ++part) {
        try {
            threads.emplace_back([&, part] {
                MarkLeft(finished, count * part / parts, count * (part + 1) / parts, unfinished[part], left[part]);
            });
        } catch (const std::system_error&) {
            // No thread to be had: this part is marked here.
            MarkLeft(finished, count * part / parts, count * (part + 1) / parts, unfinished[part], left[part]);
        }
    }
    MarkLeft(finished, 0, parts > 1 ? count / parts : count, unfinished[0], left[0]);
    for (std::thread& thread : threads)
        thread.join();
    for (int p = 0; p < 2; ++p) {
        m_unfinished[p] = 0;
        m_left[p] = 0;
        for (size_t part = 0; part < std::max<size_t>(parts, 1); ++part) {
            m_unfinished[p] += unfinished[part][p];
            m_left[p] += left[part][p];
        }
    }
    m_stale = false;
}

int NewMapsDraw::Left(const FinishedMaps& finished, bool finishedChanged, Physics physics, bool rounds)
{
    Prepare(finished, finishedChanged);
    const int p = static_cast<int>(physics);
    if (m_unfinished[p] == 0)
        return -1;
    return rounds && m_left[p] > 0 ? m_left[p] : m_unfinished[p];  // else a new round
}

int NewMapsDraw::Pick(const FinishedMaps& finished, bool finishedChanged, Physics physics, int& left, bool rounds)
{
    Prepare(finished, finishedChanged);
    const int p = static_cast<int>(physics);
    left = 0;
    if (m_unfinished[p] == 0)
        return -1;
    std::string key;
    // The position-th map left in this physics, passing over `skip` and, in a round, the drawn ones.
    const auto nth = [&](int position, size_t skip, bool undrawnOnly) {
        const unsigned char mask = undrawnOnly ? (LeftIn(p) | kDrawn) : LeftIn(p);
        for (size_t i = 0; i < m_state.size(); ++i) {
            if ((m_state[i] & mask) == LeftIn(p) && i != skip && position-- == 0)
                return i;
        }
        return m_state.size();  // not reached: the counts say there are that many
    };
    if (!rounds) {
        left = m_unfinished[p];
        const size_t pick = nth(FairRandomIndex(left), m_state.size(), false);
        m_last = KeyOf((*m_names)[pick], key);
        return static_cast<int>(pick);
    }
    // The map the last round ended on, when the new round has another to start with.
    size_t last = m_state.size();
    if (m_left[p] == 0) {
        // Every map left was drawn once: a new round.
        m_drawn.clear();
        for (unsigned char& state : m_state)
            state &= static_cast<unsigned char>(~kDrawn);
        for (int q = 0; q < 2; ++q)
            m_left[q] = m_unfinished[q];
        for (size_t i = 0; i < m_state.size() && m_left[p] > 1 && !m_last.empty(); ++i) {
            if ((m_state[i] & LeftIn(p)) != 0 && SameMap((*m_names)[i], m_last)) {
                last = i;
                break;
            }
        }
    }
    left = m_left[p];
    const size_t pick = nth(FairRandomIndex(last < m_state.size() ? left - 1 : left), last, true);
    m_state[pick] |= kDrawn;
    for (int q = 0; q < 2; ++q) {
        if ((m_state[pick] & LeftIn(q)) != 0)
            --m_left[q];
    }
    m_last = KeyOf((*m_names)[pick], key);
    m_drawn.insert(m_last);
    return static_cast<int>(pick);
}
