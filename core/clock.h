// Clocks, local time, the start-up timer test and the system report.
#pragma once

#include <cstdint>

namespace zb {

struct DateTime {
    int year, month, day, hour, minute, second;
};

}  // namespace zb

// The system's millisecond time with the top bit cleared: never negative.
int GetTickMilliseconds(int ignored);
namespace zb {

// Milliseconds from `earlier` to `later`, two GetTickMilliseconds values; right across its wrap to 0.
int TickMillisecondsBetween(int earlier, int later);
// Microseconds: the time-stamp counter when present, asked for and the library
// runs; else the performance counter when it is the library's clock; else ms × 1000.
uint64_t GetTickMicroseconds(int useTimeStampCounter);
int GetLocalDateTime(DateTime* out);

// At the library's start: the performance counter counts as the clock when it has a frequency.
void DetectPerformanceCounter();
// Decides between the performance counter and the multimedia timer (window creation).
void RunTimerTest();
// Logs the processor, memory and operating-system lines of the library's start.
int WriteSystemReport();
// counter × 1,000,000 / frequency without intermediate overflow.
uint64_t ScaleToMicroseconds(uint64_t counter, uint64_t frequency);

// Processor features found by the report, read by the pixel conversions.
int IsMmxAvailable();

}  // namespace zb
