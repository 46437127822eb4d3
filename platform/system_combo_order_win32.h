// The order in which the system's sorted combo box keeps its entries: its own
// comparison, the user's locale's, case ignored (under which "a-c" sorts after
// "ab", and "a.e" before "a_b"), not the chooser's order of the names.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/chooser_order.h"

// The names' numbers in the control's order, by the locale's sort keys, whose bytes
// compare as the control compares the names; empty when two names compare equal:
// the control puts each of those where its own search for its place ends, which
// only adding them one by one gives.
inline std::vector<uint32_t> SystemComboOrder(const ChooserNames& names)
{
    constexpr DWORD kFlags = LCMAP_SORTKEY | NORM_IGNORECASE;
    std::string keys;
    std::vector<uint32_t> starts(names.size() + 1);
    for (size_t i = 0; i < names.size(); ++i) {
        starts[i] = static_cast<uint32_t>(keys.size());
        const int size = LCMapStringA(LOCALE_USER_DEFAULT, kFlags, names.c_str(i), -1, nullptr, 0);
        if (size <= 0)
            return {};
        keys.resize(keys.size() + static_cast<size_t>(size));
        LCMapStringA(LOCALE_USER_DEFAULT, kFlags, names.c_str(i), -1, &keys[starts[i]], size);
    }
    starts[names.size()] = static_cast<uint32_t>(keys.size());
    // Each key ends with a zero byte, and holds none before it.
    const auto key = [&](uint32_t i) { return keys.data() + starts[i]; };
    std::vector<uint32_t> order(names.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return std::strcmp(key(a), key(b)) < 0; });
    for (size_t i = 1; i < order.size(); ++i) {
        if (std::strcmp(key(order[i - 1]), key(order[i])) == 0)
            return {};
    }
    return order;
}
