// Movie graphs: a graph fed by a movie. The graphics subsystem holds the movie
// handle in the graph and calls in through the movies' hooks (core/hooks.h);
// every draw of the graph updates the movie, whose callback puts the current
// picture into the graph: the converted frame image transferred into its texture.
#include "core/hooks.h"
#include "graphics/graph.h"
#include "movie/movie_system.h"
#include "movie/movie_table.h"
#include "movie/theora_movie.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// The decoder's current picture into the graph. The frame image (the library's own conversion, exact to
// its tables and vectorised) is transferred rather than the YUV surface stretched: on this library's
// drawing device the stretch converts pixel by pixel and costs about ten times as much per frame.
void PutPictureIntoGraph(MovieRecord* movie, int graph) { TransferImageToGraph(graph, movie->image, nullptr, 0, 0, 0); }

// A Theora movie's new frame converted straight into the graph's transfer surface, when the graph's texture
// holds the frame image's pixels byte for byte: the frame image and its copy are passed over. False when the
// graph takes the frame image instead.
bool PutFrameStraightIntoGraph(MovieRecord* movie, GraphRecord* graph) {
    int frame = GetTheoraFrameNumber(movie->decoder);
    if (frame == movie->graphFrame) return true;
    void* pixels = nullptr;
    int pitch = 0;
    const RasterImage* image = GetTheoraFrameImage(movie->decoder);
    if (graph->width != image->width || graph->height != image->height ||
        zb::LockGraphTransferSurface(graph, &image->colorData, &pixels, &pitch) != 0)
        return false;
    int converted = zb::ConvertTheoraFrameInto(movie->decoder, static_cast<uint8_t*>(pixels), pitch);
    zb::UnlockGraphTransferSurface(graph, converted);
    if (converted) movie->graphFrame = frame;
    return true;
}

void RefreshMovieGraph(MovieRecord* movie, int graph) {
    GraphRecord* record = LookUpGraph(graph);
    if (!record) return;
    if (movie->theora && PutFrameStraightIntoGraph(movie, record)) return;
    if (!movie->theora || RefreshTheoraFrame(movie->decoder, 1, 0)) PutPictureIntoGraph(movie, graph);
}

int OpenMovieForGraph(const char* fullPath, int, int* width, int* height, int* hasAlpha) {
    if (hasAlpha) *hasAlpha = 0;
    return OpenMovie(fullPath, width, height);
}

// The graph shows the movie's current picture (converted when the movie opened) from the start.
int AttachMovieToGraph(int movie, int graph) {
    if (SetMovieUpdateCallback(movie, RefreshMovieGraph, graph) != 0) return -1;
    MovieRecord* record = LookUpMovie(movie);
    record->graphFrame = -1;
    if (record->theora && LookUpGraph(graph)) PutPictureIntoGraph(record, graph);
    return 0;
}
void UpdateMovieOfGraph(int movie) { UpdateMovie(movie); }
void CloseMovieOfGraph(int movie) { CloseMovie(movie); }
void PauseAllMoviesHook() { PauseAllMovies(); }
void ResumeAllMoviesHook() { ResumeAllMovies(); }

// The movie of a valid graph: -1 for an invalid graph handle (result -1), -2 for a graph without one.
int MovieOfGraph(int graphHandle) {
    GraphRecord* graph = LookUpGraph(graphHandle);
    if (!graph) return -1;
    return graph->movie == -1 ? -2 : graph->movie;
}

const MovieHooks kMovieHooks = {OpenMovieForGraph, AttachMovieToGraph, UpdateMovieOfGraph,
                                CloseMovieOfGraph, PauseAllMoviesHook, ResumeAllMoviesHook};
}  // namespace

void InstallMovieHooks() { g_hooks.movies = &kMovieHooks; }

void RemoveMovieHooks() { g_hooks.movies = nullptr; }

}  // namespace zb

using namespace zb;

int OpenMovieGraph(const char* fileName, int option) { return LoadGraphFromFile(fileName, 0, 0, option); }

int StartMovieGraph(int graph, int playType, int resumeOnly) {
    int movie = MovieOfGraph(graph);
    if (movie == -1) return -1;
    if (movie == -2) return 0;
    return PlayMovieByHandle(movie, playType, resumeOnly);
}

int TellMovieToGraph(int graph) {
    int movie = MovieOfGraph(graph);
    if (movie == -1) return -1;
    if (movie == -2) return 0;
    return TellMovieByHandle(movie);
}

int GetLastUpdateTimeMovieToGraph(int graph) {
    int movie = MovieOfGraph(graph);
    if (movie < 0) return -1;
    MovieRecord* record = LookUpMovie(movie);
    return record ? record->lastUpdateTime : -1;
}

int PauseMovieGraph(int graph) {
    int movie = MovieOfGraph(graph);
    if (movie == -1) return -1;
    if (movie == -2) return 0;
    return PauseMovieByHandle(movie, 0);
}

int ResumeMovieGraph(int graph) {
    int movie = MovieOfGraph(graph);
    if (movie == -1) return -1;
    if (movie == -2) return 0;
    return PlayMovieByHandle(movie, -1, 0);
}

int SeekMovieToGraph(int graph, int timeMs) {
    int movie = MovieOfGraph(graph);
    return movie < 0 ? -1 : zb::SeekMovieByHandle(movie, timeMs);
}

int GetMovieLengthToGraph(int graph) {
    int movie = MovieOfGraph(graph);
    return movie < 0 ? -1 : zb::GetMovieLengthByHandle(movie);
}

int CheckMovieEndedToGraph(int graph) {
    int movie = MovieOfGraph(graph);
    return movie < 0 ? -1 : zb::CheckMovieEndedByHandle(movie);
}

int SetMovieVolumeToGraph(int graph, int volume) {
    int movie = MovieOfGraph(graph);
    return movie < 0 ? -1 : zb::SetMovieVolumeByHandle(movie, volume);
}

int GetMovieVolumeToGraph(int graph) {
    int movie = MovieOfGraph(graph);
    return movie < 0 ? -1 : zb::GetMovieVolumeByHandle(movie);
}
