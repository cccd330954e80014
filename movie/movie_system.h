// The movie subsystem's steps in the library's start sequence.
#pragma once

namespace zb {

// Builds the YUV to RGB colour tables of the movie decoder.
void BuildYuvTables();
// Fills the graphics' movie slots and the window's pause and resume hooks.
void InstallMovieHooks();
// Closes every movie still open (end of the library, after the graphics).
int CloseAllMovies();

}  // namespace zb
