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
// Pauses the movie where it is (the frame on show stays); ResumeMovieGraph plays on from that frame with the
// last play type. -1 for an invalid graph, 0 for a graph without a movie, else 0.
int PauseMovieGraph(int graph);
int ResumeMovieGraph(int graph);
// The rest give -1 for an invalid graph or a graph without a movie.
// Moves the movie (picture, sound and clock) to the frame shown at timeMs, clamped to the movie; a playing
// movie plays on from there, a paused one shows that frame. 0 / -1.
int SeekMovieToGraph(int graph, int timeMs);
int GetMovieLengthToGraph(int graph);  // the movie's length in ms
// 1 once a movie played once (without the loop bit) has run to its end by itself: for one with a sound,
// when its sound has ended; it then stands paused on its last frame. 0 while it plays, loops or is paused.
int CheckMovieEndedToGraph(int graph);
int SetMovieVolumeToGraph(int graph, int volume);  // 0 silent to 255 full (the default), as SetSoundVolume; 0 / -1
int GetMovieVolumeToGraph(int graph);              // the volume above
