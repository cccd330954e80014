// The display clock of the software renderer: the window layer has no
// vertical blank, so the device keeps one of its own. A blank begins at every
// 1/60-second boundary of a monotonic microsecond clock and lasts a twentieth
// of the period. Present with D3DPRESENT_INTERVAL_ONE and the DirectDraw role
// wait on it; tests may put in a clock of their own.
#include <cerrno>
#include <ctime>

#include "platform/os/os.h"
#include "platform/render/software/sw_internal.h"

namespace zb::d3d9 {

namespace {

RenderDisplayClock g_clock = {};
bool g_customClock = false;

constexpr uint64_t kMicroseconds = 1000000;
constexpr uint64_t kRefresh = RENDER_DISPLAY_REFRESH_HZ;

// Boundary k, rounded up to the microsecond: k / 60 s.
uint64_t Boundary(uint64_t k) { return (k * kMicroseconds + kRefresh - 1) / kRefresh; }
uint64_t BoundaryAtOrBefore(uint64_t time) { return time * kRefresh / kMicroseconds; }

}  // namespace

void SetRenderDisplayClock(const RenderDisplayClock* clock) {
    g_customClock = clock && clock->nowMicroseconds && clock->sleepUntilMicroseconds;
    g_clock = g_customClock ? *clock : RenderDisplayClock{};
}

}  // namespace zb::d3d9

namespace zb::swr {
using namespace d3d9;

uint64_t DisplayClockNow() {
    if (g_customClock) return g_clock.nowMicroseconds(g_clock.context);
    return static_cast<uint64_t>(OsQueryPerformanceCounter()) / 1000;
}

void DisplayClockSleepUntil(uint64_t time) {
    if (g_customClock) {
        g_clock.sleepUntilMicroseconds(g_clock.context, time);
        return;
    }
    OsSleepUntil(static_cast<int64_t>(time * 1000));
}

uint64_t NextVerticalBlank(uint64_t time) {
    uint64_t k = BoundaryAtOrBefore(time);
    while (Boundary(k) <= time) ++k;
    return Boundary(k);
}

bool InVerticalBlank(uint64_t time) {
    uint64_t start = Boundary(BoundaryAtOrBefore(time));
    if (start > time) start = Boundary(BoundaryAtOrBefore(time) - 1);
    return (time - start) * 20 < kMicroseconds / kRefresh;
}

uint32_t ScanLineAt(uint64_t time, uint32_t height) {
    if (InVerticalBlank(time)) return 0;
    uint64_t k = BoundaryAtOrBefore(time);
    uint64_t start = Boundary(k) <= time ? Boundary(k) : Boundary(k - 1);
    uint64_t period = kMicroseconds / kRefresh;
    uint64_t blank = period / 20;
    uint64_t into = time - start - blank;
    uint64_t line = into * height / (period - blank);
    return static_cast<uint32_t>(line < height ? line : height - 1);
}

}  // namespace zb::swr
