// zblib public functions: movies. Include "zblib.h".
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- movies
int OpenMovieGraph(const char* fileName, int flags);
// playType 3: loop.
int StartMovieGraph(int graph, int playType, int resumeOnly);
int TellMovieToGraph(int graph);
int GetLastUpdateTimeMovieToGraph(int graph);
