// Writes Ogg Theora movies (with an optional Vorbis track) that show what they
// are: every frame carries its number and time in large digits, a moving bar,
// and its frame number as a strip of black and white cells that code can read
// back; the audio is a steady tone with a click at every whole second.
//
// The same writer makes the test program's "op.ogv" and the movie tests'
// fixtures: any size (the coded frame is the picture rounded up to 16, with an
// optional picture offset), any frame rate, 4:2:0, 4:2:2 or 4:4:4 chroma,
// video only, audio only, headers without frames, and several ways of
// interleaving the pages of the two streams. Built on libtheoraenc,
// libvorbisenc and libogg; it does not use the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zb {

enum class OgvInterleave {
    ByTime,         // pages of both streams in the order of their times, as muxers write them
    PagePerPacket,  // every packet flushed on a page of its own (many small pages)
    AudioAhead,     // the audio runs a few seconds ahead of the video in the file
    SmallPages,     // pages of at most 8 segments (2 KB), so big packets continue over several pages
};

struct OgvOptions {
    int pictureWidth = 640;
    int pictureHeight = 352;
    int pictureX = 0;  // offset of the picture inside the coded frame
    int pictureY = 0;
    int fpsNumerator = 30;
    int fpsDenominator = 1;
    int frameCount = 600;
    int chroma = 420;  // 420, 422 or 444
    bool video = true;
    bool audio = true;
    int audioRate = 44100;
    int audioChannels = 2;
    int audioMilliseconds = -1;  // length of the audio track; -1: as long as the picture
    int keyframeInterval = 64;   // at most this many frames between key frames
    int quality = 40;            // Theora quality 0..63
    OgvInterleave interleave = OgvInterleave::ByTime;
};

// The coded frame size for a picture of the options's size and offset: rounded up to 16.
int OgvCodedWidth(const OgvOptions& options);
int OgvCodedHeight(const OgvOptions& options);

// Encodes the movie into out. False with a reason when an encoder refuses the options.
bool WriteOgv(const OgvOptions& options, std::vector<uint8_t>* out, std::string* error);
bool WriteOgvFile(const OgvOptions& options, const std::string& path, std::string* error);

// The frame-number strip: OGV_STRIP_BITS cells in a row at the picture's top left, each
// OgvStripCell(options) pixels square, most significant bit first; white (luma 235) is a 1.
constexpr int OGV_STRIP_BITS = 14;
int OgvStripCell(int pictureWidth);
// Reads the frame number back from a decoded luma plane (row 0 at the top, any stride);
// x and y locate the picture inside the plane. -1 when a cell is neither black nor white.
int ReadOgvFrameNumber(const uint8_t* luma, int stride, int pictureX, int pictureY, int pictureWidth);

// The luma, Cb and Cr planes of frame `frame` for the options (coded size, chroma per the options).
struct OgvPlanes {
    int width[3], height[3];
    std::vector<uint8_t> plane[3];
};
void DrawOgvFrame(const OgvOptions& options, int frame, OgvPlanes* out);

}  // namespace zb
