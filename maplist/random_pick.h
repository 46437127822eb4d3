// The random pick of a map: a generator of our own, seeded from the clock at every
// pick; and the fair draw of the opt-in modes.
#pragma once

#include <cstdint>

namespace kivo {
// The generator: `srand` sets its state, each `rand` gives a number from 0 to 32767.
// Its state belongs to the calling thread.
void srand(uint32_t seed);
int rand();
}  // namespace kivo

// The two clocks a pick is seeded from; tests put fixed ones in place.
struct PickClock {
    uint64_t (*calendarSeconds)();           // seconds since 1970-01-01 UTC
    uint32_t (*millisecondsSinceStart)();    // wall-clock time since the process started
};
PickClock SystemPickClock();
void SetPickClock(const PickClock& clock);

// A position from 0 to count - 1 (count at least 1), from one draw seeded anew.
int PickRandomIndex(int count);

// The fair draw, for the modes that ask for it (see FairDrawApplies): a position from
// 0 to count - 1 (count at least 1), each as likely as any other at any count, from
// one generator for the whole program, seeded once from the system's entropy, so
// that picks a moment apart are as unrelated as any others.
int FairRandomIndex(int count);
// Seeds that generator anew, for a test that wants the same draws again.
void SeedFairDraw(uint64_t seed);
