// MovieTimingTest: plays "op.ogv" in a loop and prints, every frame, how
// closely the movie's own timing follows the millisecond tick counter.
// The arrow keys move a green square; Escape or closing the window ends it.
#include "app/movie_timing_test.h"

#include <cstdio>

#include "zblib.h"

namespace zb {

int MovieTimingTest(const char* timingCsvPath) {
    ChangeWindowMode(1);
    if (InitializeLibrary() < 0) return -1;
    // Opened before the clock starts, so the file's making is not counted in the first line.
    FILE* timing = timingCsvPath ? fopen(timingCsvPath, "w") : nullptr;
    if (timing) setvbuf(timing, nullptr, _IOLBF, 256);  // whole lines on disk even if the program is killed
    if (timing)
        fprintf(
            timing,
            "frame,elapsed_ms,tell_ms,last_update_ms,elapsed_minus_tell_ms,elapsed_minus_last_ms,presented_tick_ms\n");
    int frame = 0;

    int movieGraph = OpenMovieGraph("op.ogv", 0);
    SelectDrawTarget(-2);
    StartMovieGraph(movieGraph, 3, 0);
    int startTime = GetTickMilliseconds(0);
    int left = 320, top = 240, right = 352, bottom = 272;

    while (ProcessWindowMessages() == 0) {
        if (IsKeyDown(1)) break;
        ClearDrawTarget();
        BlitGraph(0, 128, movieGraph, 1);
        // The tick counts 31 bits: masked, the difference stays right across its wrap to 0.
        int elapsed = (GetTickMilliseconds(0) - startTime) & 0x7FFFFFFF;
        int tell = TellMovieToGraph(movieGraph);
        int last = GetLastUpdateTimeMovieToGraph(movieGraph);
        uint32_t white = MakeDisplayColor(255, 255, 255);
        DrawFormattedText(0, 0, white, "①外部計測の経過時間:%dミリ秒", elapsed);
        DrawFormattedText(0, 16, white, "②TellMovieToGraph:%dミリ秒", tell);
        DrawFormattedText(0, 32, white, "③GetLastUpdateTimeMovieToGraph:%dミリ秒", last);
        DrawFormattedText(0, 48, white, "①－②＝%dミリ秒", elapsed - tell);
        DrawFormattedText(0, 64, white, "①－③＝%dミリ秒", elapsed - last);
        if (IsKeyDown(203)) {
            left -= 4;
            right -= 4;
        }
        if (IsKeyDown(205)) {
            left += 4;
            right += 4;
        }
        if (IsKeyDown(200)) {
            top -= 4;
            bottom -= 4;
        }
        if (IsKeyDown(208)) {
            top += 4;
            bottom += 4;
        }
        DrawRectangle(left, top, right, bottom, MakeDisplayColor(0, 255, 0), 1);
        PresentScreen();
        // The tick counter itself once the frame is shown, so that other recorders can be lined up with it.
        if (timing)
            fprintf(timing, "%d,%d,%d,%d,%d,%d,%d\n", frame++, elapsed, tell, last, elapsed - tell, elapsed - last,
                    GetTickMilliseconds(0));
    }
    if (timing) fclose(timing);
    TerminateLibrary();
    return 0;
}

}  // namespace zb
