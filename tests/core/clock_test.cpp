// Clocks and the 128-bit microsecond scaling.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/system_state.h"
#include "platform/os/os.h"

namespace zb {
using namespace win32;

TEST(Clock, MillisecondsAreNeverNegativeAndAdvance) {
    int first = GetTickMilliseconds(0);
    EXPECT_GE(first, 0);
    OsSleep(15);
    int second = GetTickMilliseconds(0);
    EXPECT_GE(second, 0);
    EXPECT_GE(second - first, 10);
}

TEST(Clock, TickDifferencesHoldAcrossTheWrap) {
    struct Case {
        int earlier, later, expected;
    };
    // Ticks count modulo 2^31: from 0x7FFFFFF0 it is 16 steps to the wrap at 0 and 16 more to
    // 0x10, so 0x20.
    const Case cases[] = {
        {0, 100, 100},
        {5, 5, 0},
        // The tick wraps from 0x7FFFFFFF to 0: a plain subtraction would give about -2^31.
        {0x7FFFFFF0, 0x10, 0x20},
        {0x7FFFFFFF, 0, 1},
        {0, 0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TickMillisecondsBetween(c.earlier, c.later), c.expected) << c.earlier << " -> " << c.later;
}

TEST(Clock, MicrosecondScalingDoesNotOverflow) {
    struct Case {
        uint64_t counter, frequency, expected;
    };
    // Results round down: 0xFFFFFFFFFFFF / 3,000,000,000 is 93,824.992236885 s, which gives
    // 93,824,992,236 µs. A frequency of 0 yields 0 instead of dividing by it.
    const Case cases[] = {
        {1000000000ull, 1000000000ull, 1000000ull},
        // counter × 1,000,000 exceeds 64 bits here.
        {0xFFFFFFFFFFFFull, 3000000000ull, 93824992236ull},
        {UINT64_MAX, UINT64_MAX, 1000000ull},
        {5, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ScaleToMicroseconds(c.counter, c.frequency), c.expected);
}

TEST(Clock, MicrosecondsFallBackToMillisecondsWithoutCounter) {
    SystemInfo saved = g_system.sysInfo;
    g_system.sysInfo.performanceFrequency = 0;
    g_system.sysInfo.usePerformanceCounter = 0;
    g_system.sysInfo.hasTimeStampCounter = 1;
    // At one tick per second a time-stamp reading would come out far from the system's
    // milliseconds, so using it would show below.
    g_system.sysInfo.timeStampTicksPerSecond = 1;
    // Not initialised: the time-stamp counter is never used, even when asked for.
    uint64_t micro = GetTickMicroseconds(1);
    uint64_t milli = OsGetSystemMilliseconds();
    EXPECT_EQ(micro % 1000, 0u);
    // micro is read first, so milli should not be behind it; if it were, the unsigned difference
    // would wrap to a huge value and fail. The limit allows 2 ms between the reads.
    EXPECT_LE(milli * 1000 - micro, 2000u);
    // A failed EXPECT does not leave the test, so the shared state is put back even then.
    g_system.sysInfo = saved;
}

TEST(Clock, LocalDateTimeIsPlausible) {
    DateTime now{};
    EXPECT_EQ(GetLocalDateTime(&now), 0);
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    // 60 leaves room for a leap second.
    EXPECT_LE(now.second, 60);
}

}  // namespace zb
