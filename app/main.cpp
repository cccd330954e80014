#include "app/movie_timing_test.h"

// Exit code -1 when the library fails to start, else 0.
int main() { return MovieTimingTest(); }
