// The TheoraMovie record, shared by the opening and conversion code (main
// thread) and the decoding thread.
//
// Words shared by the two threads are atomics, each written by one side only:
// the main thread writes the requests, the seek target and the current frame;
// the thread writes its state, the decode position, end of data and the stock
// entries (an entry belongs to the thread while its valid flag is 0: it fills
// the planes and sets the flag last). The codec, the Ogg states and the file
// are used by the main thread only while opening (the thread is paused then)
// and by the thread only afterwards.
#pragma once

#include <ogg/ogg.h>
#include <theora/theora.h>

#include <atomic>
#include <cstdint>

#include "file/file_ops.h"
#include "image/raster_image.h"
#include "platform/os/os.h"

namespace zb::d3d9 {
class IDirect3DSurface9;
class IDirect3DSurface9;
}  // namespace zb::d3d9

namespace zb {
using d3d9::IDirect3DSurface9;

enum TheoraThreadState : int32_t {
    THEORA_IDLE = 0,  // the stock is full
    THEORA_DECODING = 1,
    THEORA_SEEKING = 2,
    THEORA_ENDED = 3,
    THEORA_PAUSED = 4,
};

struct TheoraPageEntry {
    int32_t offset;      // bytes from the start of the file; the first entry is always 0
    int32_t firstFrame;  // number of the first frame completed in the page
    int32_t key;         // 1 when a key frame completes in the page
    int32_t frames;      // frames completed in the page
};

struct TheoraStockEntry {
    std::atomic<int32_t> valid;
    std::atomic<int32_t> frame;  // read by the main thread while it looks for a frame, so atomic too
    uint8_t* plane[3];           // Y, U (Cb), V (Cr): stride × height bytes each, rows top first
    int32_t yWidth, yHeight, yStride;
    int32_t chromaWidth, chromaHeight, chromaStride;
};

constexpr int THEORA_READ_CHUNK = 4096;
constexpr int THEORA_TABLE_STEP = 1000;

struct TheoraMovie {
    std::atomic<int32_t> threadState;
    std::atomic<int32_t> pauseRequest;
    std::atomic<int32_t> endRequest;
    std::atomic<int32_t> seekRequest;
    std::atomic<int32_t> seekTarget;
    std::atomic<int32_t> endOfData;
    OsThread* thread;

    FileOps file;
    StreamHandle fileHandle;

    ogg_sync_state sync;
    ogg_page page;
    ogg_stream_state stream;
    ogg_packet packet;
    bool streamStarted;  // `stream` was initialised (ogg_stream_clear is due)
    theora_info info;
    theora_comment comment;
    theora_state codec;
    bool codecStarted;  // theora_decode_init ran (theora_clear is due)
    int videoSerial;

    TheoraPageEntry* pages;
    int pageCount, pageCapacity;
    uint8_t* keyFrames;
    int keyFrameCapacity;
    int64_t frameCount;

    std::atomic<int32_t> currentFrame;
    std::atomic<int32_t> decodePosition;
    // The frame whose stock entry the main thread is converting, -1 when none: the thread never
    // releases that entry (it clears the valid flag, then looks here and puts the flag back).
    std::atomic<int32_t> readingFrame;
    int headerCount;

    TheoraStockEntry* stock;
    int stockSize;

    // The picture inside the coded frame (Theora's picture size and offset). Conversion covers it from the
    // even column and row at or before it (whole 2 x 2 chroma blocks) into frameBuffer; frameImage is the
    // picture's view into frameBuffer, released with it.
    int pictureX, pictureY, pictureWidth, pictureHeight;
    RasterImage frameBuffer;
    RasterImage frameImage;
    IDirect3DSurface9* yuvSurface;
    uint32_t yuvSurfaceFormat;
    int imageUpToDate;
    int surfaceUpToDate;
};

// The decoding thread's body (theora_thread.cpp).
uint32_t RunTheoraThread(void* movie);
// Reads up to THEORA_READ_CHUNK more bytes of the file into the sync state; the bytes read.
int ReadTheoraChunk(TheoraMovie* movie);
// The frame count as the int the frame numbers use.
inline int TheoraFrameTotal(const TheoraMovie* movie) { return int(movie->frameCount); }

}  // namespace zb
