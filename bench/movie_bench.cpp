// Movie costs on a generated 640 x 352 4:2:0 movie (op.ogv's size; ogvgen's pictures, 30 fps, key frame every
// 64):
// - TheoraMovieDecode: frames delivered by the movie's decoding thread (the main thread moves the current
//   frame on and waits until it is in the stock), against TheoraDecode_Libtheora: a plain player on libogg
//   and libtheora reading the same file in 4 KB pieces, picture out per frame, nothing copied. Items per
//   second are frames.
// - Yuv420ToXrgb: one frame through the table conversion (every byte the table formula's), against
//   libyuv's I420ToARGB on the same planes.
// - MovieFrameMainThread: what drawing a movie graph costs the main thread per new frame (update,
//   conversion, transfer into the graph, the blit and its flush at the flip) on the headless window,
//   against MovieFrameMainThread_StaticGraph: the same blit and flip of a plain graph of the same size.
#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/clock.h"
#include "file/stream_ops.h"
#include "graphics/graph.h"
#include "movie/movie_table.h"
#include "movie/theora_movie.h"
#include "movie/theora_movie_internal.h"
#include "movie/yuv_convert.h"
#include "platform/os/os.h"
#include "tools/ogvgen/ogv_writer.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
[[maybe_unused]] const int g_headless = setenv("ZBLIB_WINDOW", "headless", 0) + setenv("ZBLIB_AUDIO", "null", 0);

constexpr int kWidth = 640, kHeight = 352, kFrames = 240;

const std::vector<uint8_t>& MovieBytes() {
    static std::vector<uint8_t> bytes = [] {
        OgvOptions options;
        options.pictureWidth = kWidth;
        options.pictureHeight = kHeight;
        options.frameCount = kFrames;
        options.audio = false;
        std::vector<uint8_t> out;
        std::string error;
        WriteOgv(options, &out, &error);
        return out;
    }();
    return bytes;
}

bool CurrentFrameStocked(TheoraMovie* movie) {
    int current = movie->currentFrame.load();
    for (int i = 0; i < movie->stockSize; i++)
        if (movie->stock[i].valid.load() && movie->stock[i].frame == current) return true;
    return false;
}

void BM_TheoraMovieDecode(benchmark::State& state) {
    BuildYuvTables();
    FileOps ops = MemoryStreamFileOps();
    const std::vector<uint8_t>& bytes = MovieBytes();
    StreamHandle handle = OpenMemoryStream(bytes.data(), bytes.size());
    TheoraMovie* movie = OpenTheoraMovie(&ops, handle, 10);
    if (!movie) {
        state.SkipWithError("the movie did not open");
        return;
    }
    for (auto _ : state) {
        AdvanceTheoraFrame(movie, 1);
        while (!CurrentFrameStocked(movie)) OsSleep(0);
    }
    state.SetItemsProcessed(state.iterations());
    CloseTheoraMovie(movie);
    ops.close(handle);
}
BENCHMARK(BM_TheoraMovieDecode)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A plain player on libogg and libtheora: the file read 4,096 bytes at a time into the sync layer, pages into
// the video stream, each packet decoded and its picture taken; at the end it starts again from the first
// frame packet (frame 0 is a key frame), as the movie's loop does.
struct PlainPlayer {
    const std::vector<uint8_t>& file = MovieBytes();
    size_t offset = 0;
    ogg_sync_state sync;
    ogg_stream_state stream;
    bool streamStarted = false;
    th_info info;
    th_comment comment;
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    int headers = 0;

    PlainPlayer() {
        ogg_sync_init(&sync);
        th_info_init(&info);
        th_comment_init(&comment);
    }
    ~PlainPlayer() {
        if (decoder) th_decode_free(decoder);
        th_setup_free(setup);
        th_comment_clear(&comment);
        th_info_clear(&info);
        if (streamStarted) ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
    }
    bool NextPacket(ogg_packet* packet) {
        for (;;) {
            if (streamStarted && ogg_stream_packetout(&stream, packet) > 0) return true;
            ogg_page page;
            if (ogg_sync_pageout(&sync, &page) > 0) {
                if (!streamStarted) {
                    ogg_stream_init(&stream, ogg_page_serialno(&page));
                    streamStarted = true;
                }
                ogg_stream_pagein(&stream, &page);
                continue;
            }
            if (offset == file.size()) {
                offset = 0;  // round the loop: the headers come again and are passed over
                ogg_sync_reset(&sync);
                ogg_stream_reset(&stream);
            }
            size_t chunk = std::min<size_t>(4096, file.size() - offset);
            char* buffer = ogg_sync_buffer(&sync, long(chunk));
            std::copy(file.begin() + long(offset), file.begin() + long(offset + chunk), buffer);
            ogg_sync_wrote(&sync, long(chunk));
            offset += chunk;
        }
    }
    // Decodes the next frame; false until the headers are read.
    bool DecodeNext() {
        ogg_packet packet;
        if (!NextPacket(&packet)) return false;
        if (th_packet_isheader(&packet)) {
            if (headers < 3 && th_decode_headerin(&info, &comment, &setup, &packet) > 0 && ++headers == 3)
                decoder = th_decode_alloc(&info, setup);
            return false;
        }
        if (!decoder) return false;
        th_decode_packetin(decoder, &packet, nullptr);
        th_ycbcr_buffer picture;
        th_decode_ycbcr_out(decoder, picture);
        benchmark::DoNotOptimize(picture[0].data);
        return true;
    }
};

void BM_TheoraDecode_Libtheora(benchmark::State& state) {
    PlainPlayer player;
    for (auto _ : state)
        while (!player.DecodeNext()) {
        }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TheoraDecode_Libtheora)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct Planes {
    std::vector<uint8_t> y = std::vector<uint8_t>(kWidth * kHeight), u = std::vector<uint8_t>(kWidth * kHeight / 4),
                         v = std::vector<uint8_t>(kWidth * kHeight / 4);
    std::vector<uint8_t> out = std::vector<uint8_t>(kWidth * kHeight * 4);
    Planes() {
        for (size_t i = 0; i < y.size(); i++) y[i] = uint8_t(i * 7 + i / kWidth);
        for (size_t i = 0; i < u.size(); i++) u[i] = uint8_t(i * 3), v[i] = uint8_t(255 - i * 5);
    }
};

void BM_Yuv420ToXrgb(benchmark::State& state) {
    BuildYuvTables();
    Planes p;
    YuvPlanes planes{p.y.data(), p.u.data(), p.v.data(), kWidth, kHeight, kWidth, kWidth / 2, kHeight / 2, kWidth / 2};
    for (auto _ : state) {
        ConvertYuv420ToXrgb(planes, p.out.data(), kWidth * 4, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_Yuv420ToXrgb)->Unit(benchmark::kMicrosecond);

void BM_Yuv420ToXrgb_Libyuv(benchmark::State& state) {
    Planes p;
    for (auto _ : state) {
        libyuv::I420ToARGB(p.y.data(), kWidth, p.u.data(), kWidth / 2, p.v.data(), kWidth / 2, p.out.data(), kWidth * 4,
                           kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_Yuv420ToXrgb_Libyuv)->Unit(benchmark::kMicrosecond);

// The library started on the headless window without the vertical-sync wait.
struct StartedLibrary {
    StartedLibrary() {
        ChangeWindowMode(1);
        SetWaitForVerticalSync(0);
        ok = InitializeLibrary() == 0 && SelectDrawTarget(-2) == 0;
    }
    ~StartedLibrary() { TerminateLibrary(); }
    bool ok = false;
};

void BM_MovieFrameMainThread(benchmark::State& state) {
    StartedLibrary library;
    FILE* file = fopen("bench_movie.ogv", "wb");
    if (!library.ok || !file) {
        state.SkipWithError("the library did not start");
        return;
    }
    fwrite(MovieBytes().data(), 1, MovieBytes().size(), file);
    fclose(file);
    int graph = OpenMovieGraph("bench_movie.ogv", 0);
    StartMovieGraph(graph, 3, 0);
    GraphRecord* record = LookUpGraph(graph);
    MovieRecord* movie = record ? LookUpMovie(record->movie) : nullptr;
    if (!movie) {
        state.SkipWithError("the movie graph did not open");
        return;
    }
    int frame = 0;
    for (auto _ : state) {
        // The clock one frame further on, and the decoder given the time to have it in its stock (not timed).
        state.PauseTiming();
        OsSleep(3);
        frame = (frame + 1) % kFrames;
        movie->startTime = int64_t(GetTickMicroseconds(0)) - int64_t(frame) * 1000000 / 30 - 1000;
        state.ResumeTiming();
        BlitGraph(0, 0, graph, 0);
        PresentScreen();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("the frame converted into the graph");
    remove("bench_movie.ogv");
}
BENCHMARK(BM_MovieFrameMainThread)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_MovieFrameMainThread_StaticGraph(benchmark::State& state) {
    StartedLibrary library;
    RasterImage image{};
    if (!library.ok || CreateXRGB8Image(kWidth, kHeight, &image) != 0) {
        state.SkipWithError("the library did not start");
        return;
    }
    int graph = CreateGraphFromImage(&image, nullptr);
    ReleaseImage(&image);
    for (auto _ : state) {
        state.PauseTiming();
        OsSleep(3);  // as the movie's run waits for its decoder, so both start each frame alike
        state.ResumeTiming();
        BlitGraph(0, 0, graph, 0);
        PresentScreen();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MovieFrameMainThread_StaticGraph)->Unit(benchmark::kMicrosecond)->Iterations(300);
}  // namespace

}  // namespace zb
