// TheoraMovie: the video track of an Ogg Theora file, decoded by the library
// itself on a thread of its own.
//
// Opening reads the whole file once into a page table (where each page that
// completes a frame begins, which frame it completes first, whether a key frame
// completes in it) and a key-frame table, so the thread can restart at any
// frame close to it. The thread keeps a stock of decoded frames from the
// current frame on; the main thread moves the current frame (from the movie
// clock) and converts the current frame into a 32-bit image or, when the
// drawing device offers one, a YUV surface. The two threads share only single
// atomic words, each written by one side.
#pragma once

#include "file/file_ops.h"
#include "image/raster_image.h"

namespace zb::d3d9 {
class IDirect3DSurface9;
class IDirect3DSurface9;
}  // namespace zb::d3d9

namespace zb {
using d3d9::IDirect3DSurface9;

struct TheoraMovie;
// Opens the Theora stream of the file behind `handle` (read through `ops`, which is copied), indexes it,
// starts the decoding thread and waits for frame 0. Null on failure (the file handle stays open).
TheoraMovie* OpenTheoraMovie(const FileOps* ops, StreamHandle handle, int stockSize);
// Ends the thread and frees everything but the file handle. 0.
int CloseTheoraMovie(TheoraMovie* movie);
// Makes `frame` current (clamped to 0 .. frame count) and restarts decoding there. 0.
int SeekTheoraFrame(TheoraMovie* movie, int frame);
// Moves the current frame forward by `count`, wrapping at the end. 0.
int AdvanceTheoraFrame(TheoraMovie* movie, int count);
int GetTheoraFrameNumber(const TheoraMovie* movie);
// Frame rate, frame count and the picture's size (the coded frame less its padding). 0.
int GetTheoraMovieInfo(const TheoraMovie* movie, double* frameRate, int* frameCount, int* width, int* height);
// Converts the current frame into the frame image and/or the YUV surface, waiting for the thread
// to have decoded it. 1 when something was converted, 0 when nothing was to do or no frame could be had.
int RefreshTheoraFrame(TheoraMovie* movie, int wantImage, int wantSurface);
// Converts the current frame, waiting as RefreshTheoraFrame does, straight into `pixels` (the frame image's
// size and layout, `pitch` bytes a row); the frame image is left as it is. 1, or 0 when no frame could be had.
int ConvertTheoraFrameInto(TheoraMovie* movie, uint8_t* pixels, int pitch);
// The YUV surface (the whole coded frame), or null when the drawing device offers none.
IDirect3DSurface9* GetTheoraYuvSurface(const TheoraMovie* movie);
// FOURCC of the YUV surface ("YV12", "YUY2" or "UYVY"), 0 without one.
uint32_t GetTheoraYuvSurfaceFormat(const TheoraMovie* movie);
// The current frame's picture alone, as 32-bit pixels.
RasterImage* GetTheoraFrameImage(TheoraMovie* movie);

// The file operations over memory streams (OpenMemoryStream handles), for a movie read from memory.
FileOps MemoryStreamFileOps();

}  // namespace zb
