// Tests of the random pick.
#include <gtest/gtest.h>

#include <chrono>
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
