#pragma once

namespace zb {

// The test program's entry function; -1 when the library fails to start, else 0.
// timingCsvPath: when not null, every frame's three times and two differences are also
// written there as CSV (frame,elapsed_ms,tell_ms,last_update_ms,elapsed_minus_tell_ms,
// elapsed_minus_last_ms,presented_tick_ms: the last is the tick counter once the frame is
// shown); a file that cannot be created is skipped.
int MovieTimingTest(const char* timingCsvPath = nullptr);

}  // namespace zb
