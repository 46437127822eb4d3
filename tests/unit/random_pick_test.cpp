// Tests of the random pick.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>
#include <thread>

#include "maplist/random_pick.h"

namespace {

// The readings the fake clock gives. They stand outside the fixture because its lambdas capture
// nothing. The seconds have 64 bits so that a case can set a bit above the low 32.
uint64_t g_seconds = 0;
uint32_t g_milliseconds = 0;

class PickRandomIndexTest : public testing::Test {
protected:
    void SetUp() override
    {
        SetPickClock(PickClock{[] { return g_seconds; }, [] { return g_milliseconds; }});
    }
    // The clock set for a test stays in force after it, so the system's is put back for whatever
    // runs next.
    void TearDown() override { SetPickClock(SystemPickClock()); }
};

TEST(Generator, DrawsTheKnownNumbersForKnownSeeds)
{
    // A draw of -1 is not checked, and no number is drawn for it.
    const struct {
        uint32_t seed;
        int draws[3];
    } cases[] = {{1700001234u, {32492, -1, -1}}, {0u, {38, 7719, 21238}}, {1u, {41, 18467, 6334}}};
    for (const auto& c : cases) {
        kivo::srand(c.seed);
        for (int expected : c.draws) {
            if (expected >= 0) {
                EXPECT_EQ(kivo::rand(), expected) << c.seed;
            }
        }
    }
}

TEST_F(PickRandomIndexTest, SeedsFromCalendarSecondsXorMillisecondsAndDrawsOnce)
{
    // 1700000000 xor 1234 is 1700001234, whose first draw is 32492, as the test above shows. The
    // position is the remainder: 32492 % 500 = 492 and 32492 % 7 = 5. Seconds 1 with milliseconds
    // 0, and the reverse, both give seed 1 and so 41.
    const struct {
        uint64_t seconds;
        uint32_t milliseconds;
        int count;
        int position;
    } cases[] = {
        {1700000000u, 1234u, 500, 492},
        {1700000000u, 1234u, 7, 5},
        {1700000000u, 1234u, 1, 0},
        {1700000000u, 1234u, 40000, 32492},               // positions above 32,767 are never drawn
        {1700000000u + (1ull << 32), 1234u, 500, 492},    // only the low 32 bits of the time count
        {0u, 0u, 100, 38},
        {1u, 0u, 100, 41},
        {0u, 1u, 100, 41},
    };
    for (const auto& c : cases) {
        g_seconds = c.seconds;
        g_milliseconds = c.milliseconds;
        EXPECT_EQ(PickRandomIndex(c.count), c.position) << c.seconds << " " << c.milliseconds << " " << c.count;
        // Each pick seeds anew: the same clock gives the same position again.
        EXPECT_EQ(PickRandomIndex(c.count), c.position);
    }
}

// Taken while the test program starts, moments after the clock's own start.
const auto g_testProgramLoaded = std::chrono::system_clock::now();

TEST(PickClockTest, MillisecondsCountFromProcessStartAndMove)
{
    const PickClock clock = SystemPickClock();
    const uint32_t first = clock.millisecondsSinceStart();
    const auto sinceLoad = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now() - g_testProgramLoaded);
    EXPECT_GE(first, static_cast<uint32_t>(sinceLoad.count()));
    // The 5 seconds leave room for the time between the process's start and the moment
    // g_testProgramLoaded was set.
    EXPECT_LE(first, static_cast<uint32_t>(sinceLoad.count()) + 5000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Asks for 40 of the 50 ms slept, to allow for a coarse clock. The unsigned difference stays
    // right even if the counter wraps between the readings.
    EXPECT_GE(clock.millisecondsSinceStart() - first, 40u);
    EXPECT_GT(clock.calendarSeconds(), 1700000000u);
}

}  // namespace

namespace {

// The fair draw: every position alike at any count, past 32,768 too, and draws a moment
// apart as unrelated as any others.
TEST(FairDraw, EveryPositionIsAsLikelyAtAnyCountAndDrawsInARowAreUnrelated)
{
    SeedFairDraw(12345);
    for (const int count : {1, 2, 7, 1000, 40000, 1 << 30}) {
        SCOPED_TRACE(count);
        constexpr int kBuckets = 10;
        constexpr int kDraws = 200000;
        std::vector<int> buckets(kBuckets);
        int repeats = 0;
        int previous = -1;
        int highest = 0;
        for (int i = 0; i < kDraws; ++i) {
            const int position = FairRandomIndex(count);
            ASSERT_GE(position, 0);
            ASSERT_LT(position, count);
            ++buckets[static_cast<size_t>(static_cast<long long>(position) * kBuckets / count)];
            repeats += position == previous ? 1 : 0;
            previous = position;
            highest = std::max(highest, position);
        }
        if (count < kBuckets)
            continue;
        // Each tenth of the positions within 2% of a tenth of the draws (about 6 standard deviations).
        for (int b = 0; b < kBuckets; ++b)
            EXPECT_NEAR(buckets[static_cast<size_t>(b)], kDraws / kBuckets, kDraws / kBuckets / 50) << b;
        EXPECT_GT(highest, count - count / 100);  // the last positions come up too
        // Draws in a row land on the same map as often as any two draws would.
        EXPECT_LE(repeats, kDraws / count * 2 + 20);
    }
    // The clock's generator never reaches past 32,767; the fair draw does.
    std::vector<char> seen(40000);
    for (int i = 0; i < 2000000; ++i)
        seen[static_cast<size_t>(FairRandomIndex(40000))] = 1;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 40000);
}

// The same seed draws the same again (what tests lean on); picks a moment apart with
// the clock's generator seeded anew each time cluster, the fair draw's do not.
TEST(FairDraw, IsOneGeneratorSeededOnce)
{
    SeedFairDraw(7);
    std::vector<int> first;
    for (int i = 0; i < 20; ++i)
        first.push_back(FairRandomIndex(1000));
    SeedFairDraw(7);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(FairRandomIndex(1000), first[static_cast<size_t>(i)]);
    // Twenty picks within the same millisecond: the fair draw gives twenty different
    // positions among a million (almost surely), not one position twenty times.
    SetPickClock(PickClock{[] { return uint64_t{1700000000}; }, [] { return uint32_t{1234}; }});
    std::set<int> clock;
    std::set<int> fair;
    for (int i = 0; i < 20; ++i) {
        clock.insert(PickRandomIndex(1000000));
        fair.insert(FairRandomIndex(1000000));
    }
    SetPickClock(SystemPickClock());
    EXPECT_EQ(clock.size(), 1u);
    EXPECT_GE(fair.size(), 19u);
}

}  // namespace
