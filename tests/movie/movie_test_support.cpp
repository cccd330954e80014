/*
 * Makes generated Ogg movies, opens them over memory streams and works out the pictures a correct
 * decoder must show. Options pass through MakeMovie to a byte vector, and the same bytes feed both
 * MemoryMovie, which opens the movie under test, and DecodeWithLibtheora, which yields the
 * reference planes. ExpectedXrgb then turns one reference frame into pixels, picking one of the
 * two conversion formulas by the chroma size.
 */
#include "tests/movie/movie_test_support.h"

#include <gtest/gtest.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <cstdio>

#include "file/stream_ops.h"
#include "movie/theora_movie.h"

namespace zb {
using namespace codec;

OgvOptions SmallMovieOptions(int frames) {
    OgvOptions options;
    options.pictureWidth = 64;
    options.pictureHeight = 48;
    options.frameCount = frames;
    options.audio = false;
    options.keyframeInterval = 16;
    options.quality = 48;
    return options;
}

std::vector<uint8_t> MakeMovie(const OgvOptions& options) {
    std::vector<uint8_t> bytes;
    std::string error;
    // A failed write marks the running test as failed but does not stop it; the caller still
    // receives whatever bytes there are.
    EXPECT_TRUE(WriteOgv(options, &bytes, &error)) << error;
    return bytes;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. It
    // also flushes buffered data, so a late write error shows up here.
    return fclose(file) == 0 && ok;
}

MemoryMovie::MemoryMovie(std::vector<uint8_t> file, int stockSize)
    : bytes(std::move(file)), ops(MemoryStreamFileOps()) {
    // The stream is opened over the member, because the parameter has been moved from by now.
    handle = OpenMemoryStream(bytes.data(), bytes.size());
    if (handle) movie = OpenTheoraMovie(&ops, handle, stockSize);
}

MemoryMovie::~MemoryMovie() {
    // The movie goes first, since it was opened on this handle. Either may be unset when opening
    // failed.
    if (movie) CloseTheoraMovie(movie);
    if (handle) ops.close(handle);
}

std::vector<ReferenceFrame> DecodeWithLibtheora(const std::vector<uint8_t>& file) {
    std::vector<ReferenceFrame> frames;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, long(file.size()));
    std::copy(file.begin(), file.end(), buffer);
    ogg_sync_wrote(&sync, long(file.size()));
    th_info info;
    th_comment comment;
    th_setup_info* setup = nullptr;
    th_info_init(&info);
    th_comment_init(&comment);
    th_dec_ctx* decoder = nullptr;
    ogg_stream_state stream;
    bool haveStream = false;
    int headers = 0;
    ogg_page page;
    // The whole file is already in the sync buffer, so nothing is refilled: 0 means that no
    // complete page is left, and -1 that bytes had to be skipped. Both end the loop, so decoding
    // stops at the first damaged page.
    while (ogg_sync_pageout(&sync, &page) > 0) {
        if (!haveStream) {
            if (!ogg_page_bos(&page)) continue;
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            ogg_stream_pagein(&stream, &page);
            ogg_packet packet;
            if (ogg_stream_packetout(&stream, &packet) > 0 &&
                th_decode_headerin(&info, &comment, &setup, &packet) > 0) {
                haveStream = true;
                headers = 1;
            } else {
                ogg_stream_clear(&stream);
            }
            continue;
        }
        // libogg refuses a page whose serial number differs from the stream's, which keeps audio
        // pages out.
        ogg_stream_pagein(&stream, &page);
        ogg_packet packet;
        int result;
        while ((result = ogg_stream_packetout(&stream, &packet)) != 0) {
            if (result < 0) continue;
            if (headers < 3) {
                if (th_decode_headerin(&info, &comment, &setup, &packet) > 0) headers++;
                // The decoder needs all three headers, and the packet that completes them holds no
                // picture.
                if (headers == 3) decoder = th_decode_alloc(&info, setup);
                continue;
            }
            if (!decoder) continue;
            // Each data packet adds one frame whatever the decoder returns, so a repeated picture
            // keeps its own index.
            th_decode_packetin(decoder, &packet, nullptr);
            th_ycbcr_buffer picture;
            th_decode_ycbcr_out(decoder, picture);
            ReferenceFrame frame;
            frame.yWidth = picture[0].width, frame.yHeight = picture[0].height;
            frame.chromaWidth = picture[1].width, frame.chromaHeight = picture[1].height;
            std::vector<uint8_t>* planes[3] = {&frame.y, &frame.u, &frame.v};
            for (int p = 0; p < 3; p++) {
                for (int row = 0; row < picture[p].height; row++) {
                    const unsigned char* data = picture[p].data + ptrdiff_t(row) * picture[p].stride;
                    planes[p]->insert(planes[p]->end(), data, data + picture[p].width);
                }
            }
            frames.push_back(std::move(frame));
        }
    }
    if (decoder) th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    // The stream state is initialised only once a first page is found, and a rejected one was
    // cleared in the loop.
    if (haveStream) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return frames;
}

namespace {
int ClampByte(int value) { return std::clamp(value, 0, 255); }
}  // namespace

uint32_t TableFormulaPixel(int y, int u, int v) {
    // The factors are scaled by 16384, and the division drops the fraction. With y = 235 and
    // neutral chroma, 19070 * 219 / 16384 gives 254, not 255.
    int luma = 19070 * (y - 16);
    int red = ClampByte((luma + 26148 * (v - 128)) / 16384);
    int green = ClampByte((luma - 6406 * (u - 128) - 13320 * (v - 128)) / 16384);
    int blue = ClampByte((luma + 33062 * (u - 128)) / 16384);
    return 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
}

uint32_t FloatFormulaPixel(int y, int u, int v) {
    float luma = 1.164f * float(y - 16);
    int red = ClampByte(int(luma + 1.596f * float(v - 128)));
    int green = ClampByte(int(luma - 0.391f * float(u - 128) - 0.813f * float(v - 128)));
    int blue = ClampByte(int(luma + 2.018f * float(u - 128)));
    return 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
}

std::vector<uint32_t> ExpectedXrgb(const ReferenceFrame& frame) {
    std::vector<uint32_t> pixels(size_t(frame.yWidth) * frame.yHeight);
    // Both directions must be halved: a 64 x 48 frame with 32 x 48 chroma takes the floating-point
    // formula.
    bool half = frame.chromaWidth * 2 == frame.yWidth && frame.chromaHeight * 2 == frame.yHeight;
    for (int row = 0; row < frame.yHeight; row++) {
        for (int column = 0; column < frame.yWidth; column++) {
            // Integer division finds the covering sample: row 5 of 48 uses chroma row 2 of 24, or
            // row 5 of 48.
            int chromaRow = row * frame.chromaHeight / frame.yHeight;
            int chromaColumn = column * frame.chromaWidth / frame.yWidth;
            size_t chroma = size_t(chromaRow) * frame.chromaWidth + chromaColumn;
            int y = frame.y[size_t(row) * frame.yWidth + column], u = frame.u[chroma], v = frame.v[chroma];
            pixels[size_t(row) * frame.yWidth + column] =
                half ? TableFormulaPixel(y, u, v) : FloatFormulaPixel(y, u, v);
        }
    }
    return pixels;
}

}  // namespace zb
