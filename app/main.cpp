#include <cstdio>
#include <cstring>

#include "app/movie_timing_test.h"

// MovieTimingTest [--timing-csv FILE]. Exit code -1 when the library fails to start, else 0.
int main(int argc, char** argv) {
    const char* timingCsv = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--timing-csv") == 0 && i + 1 < argc) {
            timingCsv = argv[++i];
        } else {
            fprintf(stderr, "usage: MovieTimingTest [--timing-csv FILE]\n");
            return 2;
        }
    }
    return zb::MovieTimingTest(timingCsv);
}
