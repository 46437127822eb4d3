// The random pick of a map.
#include "maplist/random_pick.h"

#include <chrono>
#include <mutex>
#include <random>

namespace {
thread_local uint32_t t_state = 1;

using Clock = std::chrono::system_clock;
// Taken before any of the program's own start-up code runs.
const Clock::time_point g_processStart __attribute__((init_priority(101))) = Clock::now();

uint64_t SystemCalendarSeconds()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count());
}

uint32_t SystemMillisecondsSinceStart()
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_processStart);
    // Keeps the low 32 bits, so the count wraps after about 49.7 days; as it only feeds a seed,
    // any value will do.
    return static_cast<uint32_t>(elapsed.count());
}

PickClock g_clock = SystemPickClock();

// The fair draw's generator, made at its first draw; any thread may draw.
std::mutex g_fairMutex;
// Call with g_fairMutex held: the static is made once whatever the thread, but drawing from it or
// seeding it changes its state.
std::mt19937_64& FairGenerator()
{
    static std::mt19937_64 generator = [] {
        std::random_device entropy;
        std::seed_seq seed{entropy(), entropy(), entropy(), entropy()};
        return std::mt19937_64(seed);
    }();
    return generator;
}
}  // namespace

void kivo::srand(uint32_t seed) { t_state = seed; }

int kivo::rand()
{
    // Unsigned, so the product wraps modulo 2^32. From state 1 it becomes 2745024, whose bits from
    // 16 up give 41.
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFF);
}

PickClock SystemPickClock() { return PickClock{&SystemCalendarSeconds, &SystemMillisecondsSinceStart}; }

void SetPickClock(const PickClock& clock) { g_clock = clock; }

int PickRandomIndex(int count)
{
    const auto t = static_cast<uint32_t>(g_clock.calendarSeconds());
    const uint32_t c = g_clock.millisecondsSinceStart();
    // Replaces the calling thread's state, so equal clock readings give the same pick for the same
    // count.
    kivo::srand(t ^ c);
    return kivo::rand() % count;
}

int FairRandomIndex(int count)
{
    const std::lock_guard<std::mutex> lock(g_fairMutex);
    // Both bounds are included, hence count - 1; a count of 1 gives 0.
    return std::uniform_int_distribution<int>(0, count - 1)(FairGenerator());
}

void SeedFairDraw(uint64_t seed)
{
    const std::lock_guard<std::mutex> lock(g_fairMutex);
    // On first use the generator is made from entropy, then this seed replaces that state.
    FairGenerator().seed(seed);
}
