// The calls graphs make into the movie subsystem, which sits above the
// graphics and fills these slots when it is linked in. While a slot is empty
// the call fails cleanly: a movie file cannot be opened as a graph, and a
// graph never holds a movie, so the other slots are never reached.
#pragma once

namespace zb {

struct MovieGraphSlots {
    // Opens the file (a full path) as a movie with the graph's movie option and reports its
    // frame size and whether it has alpha. The movie handle, or -1 (after logging why).
    int (*openMovie)(const char* fullPath, int option, int* width, int* height, int* hasAlpha);
    // From now on the movie's frames go into this graph (through TransferImageToGraph or the
    // graph's textures). 0 or -1.
    int (*attachMovieToGraph)(int movie, int graph);
    // Before a movie graph is drawn: the movie moves to the frame its clock selects.
    void (*updateMovie)(int movie);
    // The graph is deleted: its movie goes with it.
    void (*closeMovie)(int movie);
};

extern MovieGraphSlots g_movieGraphSlots;

}  // namespace zb
