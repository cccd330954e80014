// Helpers of the movie tests: generated movies in memory, a Theora movie opened
// over a memory stream, libtheora's own decoding of the same file, and the
// conversion formulas written out independently of the library's tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file/file_ops.h"
#include "tools/ogvgen/ogv_writer.h"

namespace zb {

struct TheoraMovie;

// A small movie: 64 x 48 pictures, 30 fps, 4:2:0, 40 frames, no audio unless asked.
OgvOptions SmallMovieOptions(int frames = 40);
std::vector<uint8_t> MakeMovie(const OgvOptions& options);
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A Theora movie over a memory stream of `bytes`; closes both at the end of the scope.
struct MemoryMovie {
    std::vector<uint8_t> bytes;
    FileOps ops{};
    StreamHandle handle = 0;
    TheoraMovie* movie = nullptr;

    explicit MemoryMovie(std::vector<uint8_t> file, int stockSize = 10);
    ~MemoryMovie();
    MemoryMovie(const MemoryMovie&) = delete;
    MemoryMovie& operator=(const MemoryMovie&) = delete;
};

// One decoded picture, rows top first, strides equal to the widths.
struct ReferenceFrame {
    int yWidth = 0, yHeight = 0, chromaWidth = 0, chromaHeight = 0;
    std::vector<uint8_t> y, u, v;
};
// Every frame of the file's first Theora stream, decoded by libtheora's own decoder.
std::vector<ReferenceFrame> DecodeWithLibtheora(const std::vector<uint8_t>& file);

// The pixel (as 0xAARRGGBB) that the table formula gives for the sample values.
uint32_t TableFormulaPixel(int y, int u, int v);
// The pixel that the floating-point formula gives.
uint32_t FloatFormulaPixel(int y, int u, int v);
// The whole frame as the library must convert it: the table formula for 4:2:0, else the
// floating-point formula with the chroma sample covering each pixel.
std::vector<uint32_t> ExpectedXrgb(const ReferenceFrame& frame);

}  // namespace zb
