// Fuzzes the Theora decoder on a memory stream: opening (signature, headers, the whole-file index, the
// thread, frame 0), then the clock moving the current frame forward and round the loop, a seek, and the
// conversion of each frame. A refused file and a closed movie must leave no memory-manager block behind,
// and no wait may hang (libFuzzer's time-out reports one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/memory.h"
#include "file/file_ops.h"
#include "file/stream_ops.h"
#include "image/raster_image.h"
#include "movie/theora_movie.h"
#include "movie/yuv_convert.h"

using namespace zb;
using namespace zb::codec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        BuildYuvTables();
        g_imageMaxBytes = 4 << 20;  // frames up to 1 megapixel keep each input cheap
        return true;
    }();
    (void)ready;
    int blocksBefore = GetMemoryBlockCount();
    FileOps ops = MemoryStreamFileOps();
    StreamHandle handle = OpenMemoryStream(data, size);
    if (!handle) return 0;
    if (TheoraMovie* movie = OpenTheoraMovie(&ops, handle, 4)) {
        int count = 0;
        GetTheoraMovieInfo(movie, nullptr, &count, nullptr, nullptr);
        for (int step : {1, 1, 3, 7, 2, 40, 1}) {
            AdvanceTheoraFrame(movie, step);
            RefreshTheoraFrame(movie, 1, 1);
        }
        SeekTheoraFrame(movie, count / 2);
        RefreshTheoraFrame(movie, 1, 0);
        CloseTheoraMovie(movie);
    }
    ops.close(handle);
    if (GetMemoryBlockCount() != blocksBefore) abort();
    return 0;
}
