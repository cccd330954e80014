// The decoding thread of a Theora movie: it keeps the stock filled with the
// current frame and the frames after it, catches up from the last key frame
// when the clock runs ahead, restarts at a seek target through the page table,
// and goes back to frame 0 at the end of the movie.
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "movie/theora_movie_internal.h"

namespace zb {
using namespace codec;

namespace {
// The next packet of the video stream, reading pages and the file as needed; false at the end of the file.
bool NextPacket(TheoraMovie* movie) {
    for (;;) {
        int result = ogg_stream_packetout(&movie->stream, &movie->packet);
        if (result > 0) return true;
        if (result < 0) continue;  // a gap: the next packet follows
        int page = ogg_sync_pageout(&movie->sync, &movie->page);
        if (page > 0) {
            ogg_stream_pagein(&movie->stream, &movie->page);
        } else if (page == 0 && ReadTheoraChunk(movie) == 0) {
            return false;
        }
    }
}

// The last key frame among first .. last in the key-frame table, -1 when there is none.
int LastKeyFrame(const TheoraMovie* movie, int first, int last) {
    if (first < 0) first = 0;
    if (last >= movie->frameCount) last = TheoraFrameTotal(movie) - 1;
    for (int frame = last; frame >= first; frame--)
        if (movie->keyFrames[frame]) return frame;
    return -1;
}

// Moves the codec forward by count frames from the decode position, decoding only from the last key
// frame on the way; the packets before it are read and passed over. False at the end of the file.
bool AdvanceCodec(TheoraMovie* movie, int count) {
    int position = movie->decodePosition.load();
    int key = LastKeyFrame(movie, position, position + count - 1);
    for (int done = 0; done < count;) {
        if (!NextPacket(movie)) return false;
        if (theora_packet_iskeyframe(&movie->packet) < 0) continue;  // headers, met again after a restart
        position++;
        if (key < 0 || position >= key) theora_decode_packetin(&movie->codec, &movie->packet);
        movie->decodePosition.store(position);
        done++;
    }
    return true;
}

enum class Restart { Done, EndOfFile, NoPage };

// Positions the codec at `target`: from the page before the page where the key frame before it
// completes. NoPage when no page completes the target (it is at or past the end, or there are no
// frames); EndOfFile when the file ends first (end of data set, the decode position where it got to).
Restart RestartAt(TheoraMovie* movie, int target) {
    int found = -1;
    for (int i = 0; i < movie->pageCount; i++) {
        if (movie->pages[i].firstFrame + movie->pages[i].frames > target) {
            found = i;
            break;
        }
    }
    if (found < 0) return Restart::NoPage;
    int start = 0;
    if (found > 0 && found - 1 > 0) {
        int page = found - 1;
        while (!movie->pages[page].key && page > 0) page--;
        start = page > 0 ? page - 1 : 0;
    }
    ogg_sync_reset(&movie->sync);
    ogg_stream_reset(&movie->stream);
    movie->file.seek(movie->fileHandle, movie->pages[start].offset, 0);
    int first = movie->pages[start].firstFrame;
    if (start != 0) {
        // The first page goes in before the test: its leading packet piece, if any, is dropped by the stream.
        int result;
        while ((result = ogg_sync_pageout(&movie->sync, &movie->page)) <= 0)
            if (result == 0 && ReadTheoraChunk(movie) == 0) break;
        if (result > 0) {
            ogg_stream_pagein(&movie->stream, &movie->page);
            if (ogg_page_continued(&movie->page)) first++;
        }
    }
    movie->decodePosition.store(first - 1);
    if (!AdvanceCodec(movie, target - first + 1)) {
        movie->endOfData.store(1);
        return Restart::EndOfFile;
    }
    return Restart::Done;
}

// Frees and allocates a plane buffer unless it already has the size.
bool FitPlane(uint8_t** plane, bool sameGeometry, size_t bytes) {
    if (sameGeometry && *plane) return true;
    FreeMemory(*plane);
    *plane = static_cast<uint8_t*>(ZB_ALLOC(bytes ? bytes : 1));
    return *plane != nullptr;
}

void CopyRows(uint8_t* out, int outStride, const unsigned char* in, int inStride, int width, int height) {
    for (int row = 0; row < height; row++)
        memcpy(out + size_t(row) * outStride, in + ptrdiff_t(row) * inStride, size_t(width));
}

// The codec's present picture into a free entry, rows top first with a positive stride
// (libtheora may hand them out bottom-up, as a negative stride). False when nothing was stored.
bool StorePicture(TheoraMovie* movie, TheoraStockEntry* entry) {
    yuv_buffer picture;
    if (theora_decode_YUVout(&movie->codec, &picture) != 0) return false;
    int yStride = abs(picture.y_stride), chromaStride = abs(picture.uv_stride);
    if (yStride < picture.y_width || chromaStride < picture.uv_width) return false;
    bool sameY = entry->yStride == yStride && entry->yWidth == picture.y_width && entry->yHeight == picture.y_height;
    bool sameChroma = entry->chromaStride == chromaStride && entry->chromaWidth == picture.uv_width &&
                      entry->chromaHeight == picture.uv_height;
    size_t yBytes = size_t(yStride) * picture.y_height, chromaBytes = size_t(chromaStride) * picture.uv_height;
    if (!FitPlane(&entry->plane[0], sameY, yBytes) || !FitPlane(&entry->plane[1], sameChroma, chromaBytes) ||
        !FitPlane(&entry->plane[2], sameChroma, chromaBytes)) {
        entry->yStride = entry->chromaStride = 0;  // so the next store allocates again
        return false;
    }
    CopyRows(entry->plane[0], yStride, picture.y, picture.y_stride, picture.y_width, picture.y_height);
    CopyRows(entry->plane[1], chromaStride, picture.u, picture.uv_stride, picture.uv_width, picture.uv_height);
    CopyRows(entry->plane[2], chromaStride, picture.v, picture.uv_stride, picture.uv_width, picture.uv_height);
    entry->yWidth = picture.y_width, entry->yHeight = picture.y_height, entry->yStride = yStride;
    entry->chromaWidth = picture.uv_width, entry->chromaHeight = picture.uv_height;
    entry->chromaStride = chromaStride;
    entry->frame = movie->decodePosition.load();
    entry->valid.store(1, std::memory_order_release);
    return true;
}

// Clears an entry's valid flag unless the main thread is converting its frame (it announces the frame
// before it looks at the flags, so one of the two sides always sees the other). True when released.
bool ReleaseEntry(TheoraMovie* movie, TheoraStockEntry* entry) {
    entry->valid.store(0);
    if (movie->readingFrame.load() != entry->frame) return true;
    entry->valid.store(1);
    return false;
}

// Releases the entries that have left the window of stockSize frames from the current frame on.
void ReleaseOutsideWindow(TheoraMovie* movie, int current) {
    int size = movie->stockSize, total = TheoraFrameTotal(movie), position = movie->decodePosition.load();
    for (int i = 0; i < size; i++) {
        TheoraStockEntry& entry = movie->stock[i];
        if (!entry.valid.load()) continue;
        int frame = entry.frame;
        bool release;
        if (frame < current)
            release = current + size < total || frame > current + size - total;  // the window may wrap
        else
            release = frame > position && frame > current + size;
        if (release) ReleaseEntry(movie, &entry);
    }
}

// When the stock is full of frames ahead and the current frame is not among them, the one farthest
// ahead of it makes room. Null when that entry is being converted right now.
TheoraStockEntry* ReleaseFarthestAhead(TheoraMovie* movie, int current) {
    int total = TheoraFrameTotal(movie);
    TheoraStockEntry* farthest = nullptr;
    int distance = -1;
    for (int i = 0; i < movie->stockSize; i++) {
        TheoraStockEntry& entry = movie->stock[i];
        int ahead = ((entry.frame - current) % total + total) % total;
        if (entry.valid.load() && ahead > distance) distance = ahead, farthest = &entry;
    }
    return farthest && ReleaseEntry(movie, farthest) ? farthest : nullptr;
}

TheoraStockEntry* FindEntry(TheoraMovie* movie, int frame) {
    for (int i = 0; i < movie->stockSize; i++)
        if (movie->stock[i].valid.load() && movie->stock[i].frame == frame) return &movie->stock[i];
    return nullptr;
}

TheoraStockEntry* FindFreeEntry(TheoraMovie* movie) {
    for (int i = 0; i < movie->stockSize; i++)
        if (!movie->stock[i].valid.load()) return &movie->stock[i];
    return nullptr;
}

void DecodeStep(TheoraMovie* movie) {
    int current = movie->currentFrame.load();
    if (!movie->endOfData.load()) ReleaseOutsideWindow(movie, current);
    bool currentStocked = FindEntry(movie, current) != nullptr;
    TheoraStockEntry* free = FindFreeEntry(movie);
    if (!free && !currentStocked && current < TheoraFrameTotal(movie)) free = ReleaseFarthestAhead(movie, current);
    if (!free) {
        // The stock is full; the current frame moves on at the movie's rate, so a millisecond's sleep
        // loses nothing and keeps an idle thread from taking a whole core in yields.
        movie->threadState.store(THEORA_IDLE);
        OsSleep(1);
        return;
    }
    movie->threadState.store(THEORA_DECODING);
    int position = movie->decodePosition.load(), total = TheoraFrameTotal(movie);
    if (!currentStocked && current < position) {
        // The clock went round behind the codec (nearly a whole loop at once, or a loop after the data
        // ran out): decoding forward would never reach it, so start again at the frame.
        Restart result = RestartAt(movie, current);
        if (result == Restart::NoPage) return;
        if (result == Restart::EndOfFile) {
            OsSleep(1);
            return;
        }
        movie->endOfData.store(0);
    } else if (FindEntry(movie, position) || current > position) {
        int advance = current > position && !currentStocked ? current - position : 1;
        if (position + advance >= total) {
            // The end of the movie: back to frame 0, then on by what is left.
            int remainder = position + advance - total;
            if (RestartAt(movie, 0) != Restart::Done || (remainder > 0 && !AdvanceCodec(movie, remainder))) {
                movie->endOfData.store(1);
                OsSleep(1);
                return;
            }
        } else if (!AdvanceCodec(movie, advance)) {
            movie->endOfData.store(1);
            OsSleep(1);
            return;
        }
    }
    if (!StorePicture(movie, free)) {
        movie->endOfData.store(1);  // no picture to be had: refreshes give up instead of waiting
        OsSleep(1);
        return;
    }
    OsSleep(0);
}
}  // namespace

uint32_t RunTheoraThread(void* argument) {
    auto* movie = static_cast<TheoraMovie*>(argument);
    while (!movie->endRequest.load()) {
        if (movie->pauseRequest.load()) {
            movie->threadState.store(THEORA_PAUSED);
            OsSleep(1);
            continue;
        }
        if (movie->seekRequest.load()) {
            movie->threadState.store(THEORA_SEEKING);
            int target = movie->seekTarget.load();
            for (int i = 0; i < movie->stockSize; i++) movie->stock[i].valid.store(0);
            movie->endOfData.store(0);
            if (RestartAt(movie, target) == Restart::NoPage) break;
            movie->seekRequest.store(0);  // last, so a refresh that sees it cleared sees the restart done
            continue;
        }
        DecodeStep(movie);
    }
    movie->threadState.store(THEORA_ENDED);
    return 0;
}

}  // namespace zb
