// zblib public functions: movies. Include "zblib.h".
//
// A movie is opened as a graph: drawing the graph (BlitGraph and its relatives) moves the movie to the frame
// its clock selects and puts that frame into the graph. Ogg Theora files (with or without a Vorbis track) are
// decoded by the library on a thread of the movie's own; their sound, when they have one, is the clock.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- movies
// The graph LoadGraphFromFile makes of the file: for a movie, a graph of its frame size showing its first
// frame (an image file gives its image's graph); -1 when the file is missing, damaged or plays as no movie.
// option: passed to the movie's opening (0).
int OpenMovieGraph(const char* fileName, int option);
// playType: 1 once, 3 in a loop (the loop bit is 2), 0 as 1, -1 the last type used. A playing movie is left as
// it is. resumeOnly 1: only a movie that was playing before a pause of all movies starts again.
// -1 for an invalid graph, 0 for a graph without a movie, else 0.
int StartMovieGraph(int graph, int playType, int resumeOnly);
// The time of the frame on show in ms (frame number / frame rate, from the start of the movie; it starts
// again at each loop). -1 for an invalid graph, 0 for a graph without a movie.
int TellMovieToGraph(int graph);
// The movie clock's reading in ms when the frame last changed (the sound's play time, or the time since
// play started for a soundless movie); -1 for an invalid graph or a graph without a movie.
int GetLastUpdateTimeMovieToGraph(int graph);
