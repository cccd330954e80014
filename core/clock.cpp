// Millisecond and microsecond clocks, local time and the timer test.
#include "core/clock.h"

#include "core/log.h"
#include "core/main_window.h"
#include "core/system_state.h"
#include "platform/os/os.h"

using namespace zb;

// Turns the system's time sources into readings that the rest of the program can subtract and
// compare. The choice of source is shared state in g_system.sysInfo: DetectPerformanceCounter
// turns the performance counter on, and RunTimerTest can later turn it off but not on.
// GetTickMicroseconds looks at that state on each call, so two readings taken on either side of a
// change may come from different clocks and should not be subtracted.
int GetTickMilliseconds(int) { return static_cast<int>(OsGetSystemMilliseconds() & 0x7FFFFFFFu); }

namespace zb {
using namespace win32;

int TickMillisecondsBetween(int earlier, int later) {
    // Unsigned subtraction and the mask work modulo 2^31: from 0x7FFFFFFE to 3 the difference is
    // 0x80000005, masked to 5.
    return static_cast<int>((static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier)) & 0x7FFFFFFFu);
}

uint64_t ScaleToMicroseconds(uint64_t counter, uint64_t frequency) {
    if (frequency == 0) return 0;
    // In 64 bits the product would overflow once the counter passes about 1.8 * 10^13, under two
    // hours at 3 GHz.
    unsigned __int128 product = static_cast<unsigned __int128>(counter) * 1000000u;
    return static_cast<uint64_t>(product / frequency);
}

uint64_t GetTickMicroseconds(int useTimeStampCounter) {
    const SystemInfo& info = g_system.sysInfo;
    if (info.hasTimeStampCounter && useTimeStampCounter == 1 && g_system.initialised && info.timeStampTicksPerSecond)
        return ScaleToMicroseconds(OsReadTimeStampCounter(), info.timeStampTicksPerSecond);
    if (info.usePerformanceCounter && info.performanceFrequency > 0)
        return ScaleToMicroseconds(static_cast<uint64_t>(OsQueryPerformanceCounter()),
                                   static_cast<uint64_t>(info.performanceFrequency));
    return static_cast<uint64_t>(OsGetSystemMilliseconds()) * 1000u;
}

int GetLocalDateTime(DateTime* out) {
    OsLocalTime now;
    OsGetLocalTime(&now);
    *out = {now.year, now.month, now.day, now.hour, now.minute, now.second};
    return 0;
}

void DetectPerformanceCounter() {
    g_system.sysInfo.performanceFrequency = OsQueryPerformanceFrequency();
    g_system.sysInfo.usePerformanceCounter = g_system.sysInfo.performanceFrequency != 0;
}

void RunTimerTest() {
    SystemInfo& info = g_system.sysInfo;
    if (info.performanceFrequency == 0) return;
    WriteLog("タイマーの精度を検査します\n");
    uint32_t lastMultimedia = OsGetSystemMilliseconds();
    int64_t lastCounter = OsQueryPerformanceCounter();
    uint32_t start = OsGetSystemMilliseconds();
    int multimediaChanges = 0;
    int counterChanges = 0;
    // Ends at 60 changes of either clock, after a second, or when the message pump returns
    // non-zero. The unsigned difference holds across the millisecond counter's wrap.
    while (PumpWindowMessages() == 0 && multimediaChanges < 60 && counterChanges < 60 &&
           OsGetSystemMilliseconds() - start < 1000) {
        int64_t counter = OsQueryPerformanceCounter();
        if (counter != lastCounter) {
            lastCounter = counter;
            counterChanges += 1;
        }
        uint32_t multimedia = OsGetSystemMilliseconds();
        if (multimedia != lastMultimedia) {
            lastMultimedia = multimedia;
            multimediaChanges += 1;
        }
        if (PumpWindowMessages() != 0) break;
    }
    WriteLogFormat("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", multimediaChanges,
                   counterChanges);
    WriteLog(" ");
    // A tie keeps the performance counter.
    if (multimediaChanges > counterChanges) {
        WriteLogFormat("マルチメディアタイマーを使用します タイマー分解能 : %d.00 ms ",
                       static_cast<int>(OsGetTimerPeriodMs()));
        info.usePerformanceCounter = 0;
    } else {
        WriteLogFormat("パフォーマンスカウンターを使用します タイマー分解能 : %lf KHz ",
                       info.performanceFrequency * 0.001);
    }
    WriteLog(" ");
}

int IsMmxAvailable() { return g_system.sysInfo.mmx; }

}  // namespace zb
