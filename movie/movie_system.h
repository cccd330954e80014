// The movie subsystem's steps in the library's start sequence.
#pragma once

namespace zb {

// Builds the YUV to RGB colour tables of the movie decoder.
void BuildYuvTables();
// Installs the movies' record of hooks (core/hooks.h): graphs open and draw movies through it, the window
// pauses and resumes them; removed at the end of the library.
void InstallMovieHooks();
void RemoveMovieHooks();
// Closes every movie still open (end of the library, after the graphics).
int CloseAllMovies();

}  // namespace zb
