// Placeholder movies until the decoder is built: every open fails.
#include "movie/movie_system.h"

#include "zblib.h"

int OpenMovieGraph(const char*, int) { return -1; }
int StartMovieGraph(int, int, int) { return -1; }
int TellMovieToGraph(int) { return -1; }
int GetLastUpdateTimeMovieToGraph(int) { return -1; }
