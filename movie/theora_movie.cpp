// Opening, indexing and closing a Theora movie, and the main thread's side of
// playing it: moving the current frame and converting it from the stock.
#include "movie/theora_movie.h"

#include <cstring>
#include <new>

#include "core/log.h"
#include "core/memory.h"
#include "graphics/graphics_state.h"
#include "movie/theora_movie_internal.h"
#include "movie/yuv_convert.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Every pixel black (bytes 0, 0, 0, 255, as the conversion writes them).
void FillBlack(RasterImage* image) {
    constexpr uint8_t BLACK[4] = {0, 0, 0, 255};
    for (int row = 0; row < image->height; row++) {
        uint8_t* pixel = image->pixels + size_t(row) * image->pitch;
        for (int column = 0; column < image->width; column++, pixel += 4) memcpy(pixel, BLACK, 4);
    }
}

// The even column and row at or before the picture, and the even size from there that covers it.
struct Cover {
    int x, y, width, height;
};
Cover PictureCoverOf(const TheoraMovie* movie) {
    int x = movie->pictureX & ~1, y = movie->pictureY & ~1;
    return {x, y, (movie->pictureX + movie->pictureWidth - x + 1) & ~1,
            (movie->pictureY + movie->pictureHeight - y + 1) & ~1};
}

// The frame buffer of the picture's cover and the picture's view into it.
bool MakeFrameImage(TheoraMovie* movie) {
    const theora_info& info = movie->info;
    movie->pictureX = int(info.offset_x), movie->pictureY = int(info.offset_y);
    movie->pictureWidth = int(info.frame_width), movie->pictureHeight = int(info.frame_height);
    Cover cover = PictureCoverOf(movie);
    if (CreateXRGB8Image(cover.width, cover.height, &movie->frameBuffer) != 0) return false;
    RasterImage& view = movie->frameImage;
    view = movie->frameBuffer;
    view.pixels += size_t(movie->pictureY - cover.y) * view.pitch + size_t(movie->pictureX - cover.x) * 4;
    view.width = movie->pictureWidth;
    view.height = movie->pictureHeight;
    return true;
}

// The planes of the picture's cover inside the coded frame's planes (chroma in proportion: the cover starts
// on an even column and row, so it starts on a chroma sample in every layout).
YuvPlanes PictureCover(const TheoraMovie* movie, const YuvPlanes& frame) {
    Cover cover = PictureCoverOf(movie);
    if (frame.yWidth <= 0 || frame.yHeight <= 0 || cover.x + cover.width > frame.yWidth ||
        cover.y + cover.height > frame.yHeight)
        return frame;  // not the geometry the headers gave: converted whole, cut to the image
    int chromaX = int(int64_t(cover.x) * frame.chromaWidth / frame.yWidth);
    int chromaY = int(int64_t(cover.y) * frame.chromaHeight / frame.yHeight);
    YuvPlanes picture = frame;
    picture.y += size_t(cover.y) * frame.yStride + size_t(cover.x);
    picture.u += size_t(chromaY) * frame.chromaStride + size_t(chromaX);
    picture.v += size_t(chromaY) * frame.chromaStride + size_t(chromaX);
    picture.yWidth = cover.width;
    picture.yHeight = cover.height;
    picture.chromaWidth = int(int64_t(cover.width) * frame.chromaWidth / frame.yWidth);
    picture.chromaHeight = int(int64_t(cover.height) * frame.chromaHeight / frame.yHeight);
    return picture;
}
}  // namespace

namespace {
// Opens and indexes an Ogg Theora file, then hands out its current frame while a second thread
// fills a stock of decoded frames. Opening goes from headers to a thread held paused, then codec,
// index, image and stock; the first seek lets the thread run, so it must come last. Later seeks
// and advances change currentFrame and mark the image and the surface stale. RefreshTheoraFrame
// waits for the stock entry with that frame number and converts it. readingFrame tells the thread
// which entry is in use and must go back to -1 afterwards.
constexpr uint32_t SURFACE_FORMATS[] = {D3DFMT_YV12, D3DFMT_YUY2, D3DFMT_UYVY};

// ---------------------------------------------------------------- releasing

void EndThread(TheoraMovie* movie) {
    // Does nothing when opening failed before the thread existed. Otherwise it returns only after
    // the thread has reported its end and been waited for, so the caller may free what the two
    // shared.
    if (!movie->thread) return;
    movie->endRequest.store(1);
    while (movie->threadState.load() != THEORA_ENDED) OsSleep(1);
    OsWaitThread(movie->thread, -1);
    OsCloseThread(movie->thread);
    movie->thread = nullptr;
}

void ReleaseSurface(TheoraMovie* movie) {
    if (movie->yuvSurface) movie->yuvSurface->Release();
    movie->yuvSurface = nullptr;
    movie->yuvSurfaceFormat = 0;
}

// Everything OpenTheoraMovie made, in any state of completion. The file handle stays open.
void ReleaseTheoraMovie(TheoraMovie* movie) {
    EndThread(movie);
    if (movie->stock) {
        for (int i = 0; i < movie->stockSize; i++)
            for (uint8_t* plane : movie->stock[i].plane) FreeMemory(plane);
        FreeMemory(movie->stock);
    }
    ReleaseSurface(movie);
    FreeMemory(movie->pages);
    FreeMemory(movie->keyFrames);
    ReleaseImage(&movie->frameBuffer);
    if (movie->streamStarted) ogg_stream_clear(&movie->stream);
    if (movie->codecStarted) theora_clear(&movie->codec);
    theora_comment_clear(&movie->comment);
    theora_info_clear(&movie->info);
    ogg_sync_clear(&movie->sync);
    movie->~TheoraMovie();
    FreeMemory(movie);
}

TheoraMovie* FailOpen(TheoraMovie* movie, const char* message) {
    if (message) WriteLog(message);
    ReleaseTheoraMovie(movie);
    return nullptr;
}

// ---------------------------------------------------------------- headers

// The next page from the sync state, reading more of the file as needed; false at the end of the file.
bool NextPage(TheoraMovie* movie) {
    for (;;) {
        int result = ogg_sync_pageout(&movie->sync, &movie->page);
        if (result > 0) return true;
        // A negative result means the sync layer skipped bytes to find a page; the loop then
        // simply asks again. Only 0 calls for more data.
        if (result == 0 && ReadTheoraChunk(movie) == 0) return false;
    }
}

// The identification, comment and setup packets of the first Theora stream. False when the file
// ends first, holds no Theora stream, or a header is refused.
bool ReadHeaders(TheoraMovie* movie) {
    bool pending = false;  // a page taken that is not a beginning-of-stream page
    for (;;) {
        if (!NextPage(movie)) return false;  // "End of file while searching for codec headers."
        if (!ogg_page_bos(&movie->page)) {
            pending = true;
            break;
        }
        // Each logical stream begins with its own page, so a throwaway stream state tests whether
        // the first packet is a Theora header. Streams of other kinds, such as audio, are cleared
        // and the search goes on.
        ogg_stream_state trial;
        ogg_stream_init(&trial, ogg_page_serialno(&movie->page));
        ogg_stream_pagein(&trial, &movie->page);
        if (ogg_stream_packetout(&trial, &movie->packet) > 0 &&
            theora_decode_header(&movie->info, &movie->comment, &movie->packet) >= 0) {
            // The struct copy hands the trial's buffers to the movie. The trial is therefore not
            // cleared on this path, or the same buffers would be freed twice.
            movie->stream = trial;
            movie->streamStarted = true;
            movie->videoSerial = ogg_page_serialno(&movie->page);
            movie->headerCount = 1;
            break;
        }
        ogg_stream_clear(&trial);
    }
    if (!movie->streamStarted) return false;  // no beginning-of-stream page was Theora
    // The page that ended the search has already left the sync layer, so it is passed on here or
    // its packets would be lost. If it belongs to another stream, libogg refuses it by its serial
    // number.
    if (pending) ogg_stream_pagein(&movie->stream, &movie->page);
    // Theora has three header packets, and the search above has already counted the first.
    while (movie->headerCount < 3) {
        int result = ogg_stream_packetout(&movie->stream, &movie->packet);
        if (result < 0) return false;
        if (result > 0) {
            if (theora_decode_header(&movie->info, &movie->comment, &movie->packet) < 0) return false;
            movie->headerCount++;
            continue;
        }
        if (!NextPage(movie)) return false;  // "End of file while searching for codec headers."
        ogg_stream_pagein(&movie->stream, &movie->page);
    }
    return true;
}

// A picture the library can hold: a frame rate, a picture inside the coded frame, and a frame image within
// the image limits.
bool IsPlayableFormat(const theora_info& info) {
    bool pictureInside = info.frame_width > 0 && info.frame_height > 0 &&
                         uint64_t(info.offset_x) + info.frame_width <= info.width &&
                         uint64_t(info.offset_y) + info.frame_height <= info.height;
    return info.fps_numerator > 0 && info.fps_denominator > 0 && pictureInside &&
           ImageBufferBytes(info.width, info.height, 4) >= 0;
}

// ---------------------------------------------------------------- index

bool GrowTables(TheoraMovie* movie, bool pages) {
    // The new block goes into a local first, so a failure leaves the movie's pointer and capacity
    // as they were for ReleaseTheoraMovie.
    if (pages) {
        auto* grown = static_cast<TheoraPageEntry*>(ReallocMemory(
            movie->pages, sizeof(TheoraPageEntry) * size_t(movie->pageCapacity + THEORA_TABLE_STEP), "", 0));
        if (!grown) return false;
        movie->pages = grown;
        movie->pageCapacity += THEORA_TABLE_STEP;
        return true;
    }
    auto* grown = static_cast<uint8_t*>(
        ReallocMemory(movie->keyFrames, size_t(movie->keyFrameCapacity + THEORA_TABLE_STEP), "", 0));
    if (!grown) return false;
    movie->keyFrames = grown;
    movie->keyFrameCapacity += THEORA_TABLE_STEP;
    return true;
}

constexpr const char* PAGE_TABLE_FAILED = "Theora ページ情報格納用メモリの確保に失敗しました\n";
constexpr const char* KEY_TABLE_FAILED = "Theora キーフレーム情報格納用メモリの確保に失敗しました\n";

// Reads the whole file once. Offsets count the pages of every logical stream and the bytes the
// sync layer skips, so a restart lands on the right byte. nullptr, or the log line of a failure.
const char* IndexFile(TheoraMovie* movie) {
    int64_t offset = 0, latestPage = 0;
    bool newPage = false;
    // Packets are drained before another page is taken, so when a packet comes out, latestPage is
    // the page in which it ended, even if it began on an earlier one. Pages of other streams only
    // move the offset on.
    for (;;) {
        int result = ogg_stream_packetout(&movie->stream, &movie->packet);
        if (result < 0) continue;  // a gap in the stream; the next packet follows
        if (result == 0) {
            long length = ogg_sync_pageseek(&movie->sync, &movie->page);
            if (length > 0) {
                latestPage = offset;
                // A page of 4500 bytes found at 4000 sets latestPage to 4000 and offset to 8500.
                offset += length;
                newPage = true;
                ogg_stream_pagein(&movie->stream, &movie->page);
            } else if (length < 0) {
                // A negative length is the number of bytes skipped: -120 moves the offset forward
                // by 120.
                offset -= length;
            } else if (ReadTheoraChunk(movie) == 0) {
                break;
            }
            if (offset > INT32_MAX) break;  // page offsets are 32-bit: the rest of the file is not played
            continue;
        }
        int key = theora_packet_iskeyframe(&movie->packet);
        if (key < 0) continue;  // a header packet
        // An entry is made only when a page completes its first frame, so header and audio pages
        // get none. If frames 12, 13 and 14 end in one page, its entry starts at frame 12 and its
        // count grows from 0 to 3.
        if (newPage) {
            if (movie->pageCount == movie->pageCapacity && !GrowTables(movie, true)) return PAGE_TABLE_FAILED;
            movie->pages[movie->pageCount++] = {int32_t(latestPage), int32_t(movie->frameCount), 0, 0};
            newPage = false;
        }
        if (movie->frameCount == movie->keyFrameCapacity && !GrowTables(movie, false)) return KEY_TABLE_FAILED;
        // At least one entry exists here, since the first frame can only follow a newly read page.
        TheoraPageEntry& last = movie->pages[movie->pageCount - 1];
        movie->keyFrames[movie->frameCount] = key == 1;
        if (key == 1) last.key = 1;
        movie->frameCount++;
        last.frames++;
        if (movie->frameCount == INT32_MAX) break;
    }
    if (movie->pageCount > 0) movie->pages[0].offset = 0;  // a restart there re-reads the headers
    return nullptr;
}

// ---------------------------------------------------------------- YUV surface

void MakeYuvSurface(TheoraMovie* movie) {
    ReleaseSurface(movie);
    if (g_graphics.deviceMode != DrawingMode::Direct3D || !g_graphics.device) return;
    for (uint32_t format : SURFACE_FORMATS) {
        IDirect3DSurface9* surface = nullptr;
        if (g_graphics.device->CreateOffscreenPlainSurface(uint32_t(movie->info.width), uint32_t(movie->info.height),
                                                           D3DFORMAT(format), D3DPOOL_DEFAULT, &surface,
                                                           nullptr) == D3D_OK) {
            movie->yuvSurface = surface;
            movie->yuvSurfaceFormat = format;
            return;
        }
    }
}

void CopyEntryToSurface(const TheoraStockEntry& entry, uint32_t format, const D3DLOCKED_RECT& locked) {
    auto* base = static_cast<uint8_t*>(locked.pBits);
    int pitch = locked.Pitch;
    const uint8_t *y = entry.plane[0], *u = entry.plane[1], *v = entry.plane[2];
    if (format == D3DFMT_YV12) {
        for (int row = 0; row < entry.yHeight; row++)
            memcpy(base + size_t(row) * pitch, y + size_t(row) * entry.yStride, size_t(entry.yWidth));
        // In YV12 the V plane comes before U, and both use half the pitch. With a pitch of 640,
        // 480 luma rows and 240 chroma rows, V starts at byte 307200 and U at 307200 + 320 * 240 =
        // 384000.
        uint8_t* vPlane = base + size_t(pitch) * entry.yHeight;
        uint8_t* uPlane = vPlane + size_t(pitch / 2) * entry.chromaHeight;
        for (int row = 0; row < entry.chromaHeight; row++) {
            memcpy(vPlane + size_t(row) * (pitch / 2), v + size_t(row) * entry.chromaStride, size_t(entry.chromaWidth));
            memcpy(uPlane + size_t(row) * (pitch / 2), u + size_t(row) * entry.chromaStride, size_t(entry.chromaWidth));
        }
        return;
    }
    bool yuy2 = format == D3DFMT_YUY2;
    for (int blockRow = 0; blockRow < entry.chromaHeight; blockRow++) {
        // The packed formats carry chroma on every line while the stock has one chroma row for two
        // luma rows, so each chroma row is written twice. Every four output bytes hold two pixels
        // that share one U and one V.
        for (int half = 0; half < 2; half++) {
            const uint8_t* yRow = y + size_t(2 * blockRow + half) * entry.yStride;
            const uint8_t* uRow = u + size_t(blockRow) * entry.chromaStride;
            const uint8_t* vRow = v + size_t(blockRow) * entry.chromaStride;
            uint8_t* out = base + size_t(2 * blockRow + half) * pitch;
            for (int block = 0; block < entry.chromaWidth; block++, out += 4) {
                uint8_t y0 = yRow[2 * block], y1 = yRow[2 * block + 1];
                if (yuy2) {
                    out[0] = y0, out[1] = uRow[block], out[2] = y1, out[3] = vRow[block];
                } else {
                    out[0] = uRow[block], out[1] = y0, out[2] = vRow[block], out[3] = y1;
                }
            }
        }
    }
}

YuvPlanes PlanesOf(const TheoraStockEntry& entry) {
    // Only pointers are passed on, so the result is usable no longer than the stock entry is held
    // through readingFrame.
    return {entry.plane[0], entry.plane[1],    entry.plane[2],     entry.yWidth,      entry.yHeight,
            entry.yStride,  entry.chromaWidth, entry.chromaHeight, entry.chromaStride};
}

// The stock entry of the current frame, once the thread has it; null when it cannot come.
// A stock entry's planes as 32-bit pixels of the frame image's size and layout.
void ConvertPlanes(const YuvPlanes& planes, uint8_t* pixels, int pitch, const RasterImage& frameImage) {
    if (IsYuv420(planes))
        ConvertYuv420ToXrgb(planes, pixels, pitch, frameImage.width, frameImage.height);
    else
        ConvertYuvToXrgbFloat(planes, pixels, pitch, frameImage.width, frameImage.height);
}

// The stock entry of the current frame, once the thread has it; null when it cannot come.
const TheoraStockEntry* WaitForCurrentFrame(TheoraMovie* movie) {
    for (;;) {
        // A seek asked for and not yet served counts as seeking: the stock is about to be emptied.
        while (movie->seekRequest.load() || movie->threadState.load() == THEORA_SEEKING) {
            // Without this test, a thread that ended with a seek still pending would keep the
            // caller waiting forever.
            if (movie->threadState.load() == THEORA_ENDED) return nullptr;
            OsSleep(1);
        }
        if (movie->threadState.load() == THEORA_ENDED) return nullptr;
        int current = movie->currentFrame.load();
        movie->readingFrame.store(current);  // before looking, so the thread keeps what is found
        for (int i = 0; i < movie->stockSize; i++) {
            const TheoraStockEntry& entry = movie->stock[i];
            // On success readingFrame stays set to hold the entry, and the caller must reset it
            // when done. The acquire load keeps the other fields from being read before valid.
            if (entry.valid.load(std::memory_order_acquire) && entry.frame == current) return &entry;
        }
        movie->readingFrame.store(-1);
        // The frame is not in the stock and no more data will come, so waiting on would be
        // pointless.
        if (movie->endOfData.load()) return nullptr;
        OsSleep(0);
    }
}
}  // namespace

int ReadTheoraChunk(TheoraMovie* movie) {
    char* buffer = ogg_sync_buffer(&movie->sync, THEORA_READ_CHUNK);
    if (!buffer) return 0;
    size_t bytes = movie->file.read(buffer, 1, THEORA_READ_CHUNK, movie->fileHandle);
    // A count above the request, such as an error value of -1 turned unsigned, is taken as nothing
    // read. Callers treat 0 as the end of the file.
    if (bytes > size_t(THEORA_READ_CHUNK)) bytes = 0;
    ogg_sync_wrote(&movie->sync, long(bytes));
    return int(bytes);
}

TheoraMovie* OpenTheoraMovie(const FileOps* ops, StreamHandle handle, int stockSize) {
    char signature[4] = {};
    if (ops->read(signature, 1, 4, handle) != 4 || memcmp(signature, "OggS", 4) != 0) return nullptr;
    ops->seek(handle, 0, 0);

    void* memory = ZB_ALLOC_ZEROED(sizeof(TheoraMovie));
    if (!memory) {
        WriteLog("Theora ムービーデコード処理用のメモリ確保に失敗しました\n");
        return nullptr;
    }
    auto* movie = new (memory) TheoraMovie();
    ogg_sync_init(&movie->sync);
    theora_info_init(&movie->info);
    theora_comment_init(&movie->comment);
    movie->currentFrame.store(-1);
    movie->readingFrame.store(-1);
    movie->file = *ops;
    movie->fileHandle = handle;
    movie->stockSize = stockSize > 0 ? stockSize : 1;

    if (!ReadHeaders(movie) || !IsPlayableFormat(movie->info)) return FailOpen(movie, nullptr);

    movie->pauseRequest.store(1);
    movie->threadState.store(THEORA_IDLE);
    movie->thread = OsCreateThread(RunTheoraThread, movie);
    if (!movie->thread) return FailOpen(movie, "Theora ムービーデコード用スレッドの作成に失敗しました\n");

    if (theora_decode_init(&movie->codec, &movie->info) != 0) return FailOpen(movie, nullptr);
    movie->codecStarted = true;
    ogg_sync_reset(&movie->sync);
    ogg_stream_reset(&movie->stream);
    movie->file.seek(handle, 0, 0);

    movie->pages = static_cast<TheoraPageEntry*>(ZB_ALLOC(sizeof(TheoraPageEntry) * THEORA_TABLE_STEP));
    if (!movie->pages) return FailOpen(movie, PAGE_TABLE_FAILED);
    movie->pageCapacity = THEORA_TABLE_STEP;
    movie->keyFrames = static_cast<uint8_t*>(ZB_ALLOC(THEORA_TABLE_STEP));
    if (!movie->keyFrames) return FailOpen(movie, KEY_TABLE_FAILED);
    movie->keyFrameCapacity = THEORA_TABLE_STEP;
    if (const char* failure = IndexFile(movie)) return FailOpen(movie, failure);

    MakeYuvSurface(movie);
    if (!zb::MakeFrameImage(movie))
        return FailOpen(movie, "Theora ムービーデコードフレームストック用画像バッファの確保に失敗しました\n");
    zb::FillBlack(&movie->frameBuffer);  // what shows until a frame is converted (none may ever be)
    void* stock = ZB_ALLOC_ZEROED(sizeof(TheoraStockEntry) * size_t(movie->stockSize));
    if (!stock) return FailOpen(movie, "Theora ムービーデコードフレームストック用のメモリ確保に失敗しました\n");
    movie->stock = new (stock) TheoraStockEntry[movie->stockSize]();

    SeekTheoraFrame(movie, 0);
    RefreshTheoraFrame(movie, 1, 1);
    return movie;
}

int CloseTheoraMovie(TheoraMovie* movie) {
    if (movie) ReleaseTheoraMovie(movie);
    return 0;
}

int SeekTheoraFrame(TheoraMovie* movie, int frame) {
    if (frame == movie->currentFrame.load()) return 0;
    movie->imageUpToDate = 0;
    movie->surfaceUpToDate = 0;
    movie->pauseRequest.store(1);
    // The frame and the target change only once the thread stands still. An ended thread counts
    // too, since it would never report a pause.
    for (;;) {
        int state = movie->threadState.load();
        if (state == THEORA_PAUSED || state == THEORA_ENDED) break;
        OsSleep(0);
    }
    if (frame < 0) frame = 0;
    if (frame > movie->frameCount) frame = TheoraFrameTotal(movie);
    movie->currentFrame.store(frame);
    // The target is stored before the request and the pause is lifted last, so the thread wakes to
    // a complete request.
    movie->seekTarget.store(frame);
    movie->seekRequest.store(1);
    movie->pauseRequest.store(0);
    return 0;
}

int AdvanceTheoraFrame(TheoraMovie* movie, int count) {
    int total = TheoraFrameTotal(movie);
    // A total of 0 would make the remainder below divide by zero.
    if (count <= 0 || total <= 0) return 0;
    // The sum can exceed an int, so it is formed in 64 bits; the remainder fits again. No seek is
    // requested here: only the frame number moves.
    int64_t next = int64_t(movie->currentFrame.load()) + count;
    movie->currentFrame.store(int(next % total));
    movie->imageUpToDate = 0;
    movie->surfaceUpToDate = 0;
    return 0;
}

int GetTheoraFrameNumber(const TheoraMovie* movie) { return movie->currentFrame.load(); }

int GetTheoraMovieInfo(const TheoraMovie* movie, double* frameRate, int* frameCount, int* width, int* height) {
    if (frameRate) *frameRate = double(movie->info.fps_numerator) / double(movie->info.fps_denominator);
    if (frameCount) *frameCount = int(movie->frameCount & 0xFFFFFFFF);
    if (width) *width = int(movie->info.frame_width);
    if (height) *height = int(movie->info.frame_height);
    return 0;
}

int RefreshTheoraFrame(TheoraMovie* movie, int wantImage, int wantSurface) {
    bool surface = wantSurface && !movie->surfaceUpToDate && movie->yuvSurface;
    bool image = wantImage && !movie->imageUpToDate;
    if (!surface && !image) return 0;
    const TheoraStockEntry* entry = WaitForCurrentFrame(movie);
    if (!entry) return 0;
    YuvPlanes planes = PlanesOf(*entry);
    YuvPlanes picture = zb::PictureCover(movie, planes);
    if (surface) {
        for (int attempt = 0; attempt < 3 && movie->yuvSurface; attempt++) {
            D3DLOCKED_RECT locked;
            if (movie->yuvSurface->LockRect(&locked, nullptr, 0) != D3D_OK) {
                MakeYuvSurface(movie);
                continue;
            }
            if (IsYuv420(planes)) CopyEntryToSurface(*entry, movie->yuvSurfaceFormat, locked);
            movie->yuvSurface->UnlockRect();
            movie->surfaceUpToDate = 1;
            break;
        }
    }
    if (image) {
        RasterImage& out = movie->frameBuffer;
        ConvertPlanes(picture, out.pixels, out.pitch, out);
        movie->imageUpToDate = 1;
    }
    movie->readingFrame.store(-1);
    return 1;
}

int ConvertTheoraFrameInto(TheoraMovie* movie, uint8_t* pixels, int pitch) {
    const TheoraStockEntry* entry = WaitForCurrentFrame(movie);
    if (!entry) return 0;
    YuvPlanes picture = zb::PictureCover(movie, PlanesOf(*entry));
    RasterImage& cover = movie->frameBuffer;
    const RasterImage& view = movie->frameImage;
    if (cover.width == view.width && cover.height == view.height) {
        ConvertPlanes(picture, pixels, pitch, cover);  // the picture starts on a chroma sample: it is its cover
    } else {
        // An odd offset or size: the cover is converted, then the picture's rows are copied out of it.
        ConvertPlanes(picture, cover.pixels, cover.pitch, cover);
        for (int row = 0; row < view.height; row++)
            memcpy(pixels + size_t(row) * pitch, view.pixels + size_t(row) * view.pitch, size_t(view.width) * 4);
        movie->imageUpToDate = 1;
    }
    movie->readingFrame.store(-1);
    return 1;
}

FileOps MemoryStreamFileOps() {
    const StreamOps* memory = GetMemoryStreamOps();
    // Operations not copied below, open among them, stay null, so this set serves only handles
    // that are already open.
    FileOps ops{};
    ops.tell = memory->tell;
    ops.seek = memory->seek;
    ops.read = memory->read;
    ops.endOfFile = memory->endOfFile;
    ops.idleCheck = memory->idleCheck;
    ops.close = memory->close;
    return ops;
}

IDirect3DSurface9* GetTheoraYuvSurface(const TheoraMovie* movie) { return movie->yuvSurface; }
uint32_t GetTheoraYuvSurfaceFormat(const TheoraMovie* movie) { return movie->yuvSurfaceFormat; }
// The image belongs to the movie and keeps its address while later refreshes overwrite its pixels.
// The pointer is dead once the movie is closed.
RasterImage* GetTheoraFrameImage(TheoraMovie* movie) { return &movie->frameImage; }

}  // namespace zb
