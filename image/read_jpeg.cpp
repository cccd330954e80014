// JPEG reader through the libjpeg 6b interface, with a source manager of our
// own over the stream: 4096-byte reads, and a stream that ends early is closed
// with an end-of-image marker (after a warning) so that what was decoded is
// kept. Grey files become grey palette images (pitch = width), colour files
// blue-green-red images (pitch = width x 3, not aligned).
//
// libjpeg's fatal errors come back through error_exit, which shows the
// message and jumps back here to destroy the decompressor and refuse the data.
// libjpeg's messages go to the debugger output, never to standard error.
#include <cstdio>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <cstring>

#include "core/memory.h"
#include "image/image_readers.h"
#include "platform/os/os.h"

namespace zb {
using namespace codec;

namespace {
constexpr size_t kBufferBytes = 4096;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf back;
};

void ShowJpegMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX + 16] = "libjpeg: ";
    (*cinfo->err->format_message)(cinfo, text + strlen(text));
    strcat(text, "\n");
    OsDebugOutput(text);
}

void ExitThroughJump(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->back, 1);
}

struct StreamSource {
    jpeg_source_mgr pub;
    const ImageStream* stream;
    int64_t remaining;
    bool startOfFile;
    JOCTET* buffer;
};

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<StreamSource*>(cinfo->src)->startOfFile = true; }

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<StreamSource*>(cinfo->src);
    size_t count =
        source->remaining < static_cast<int64_t>(kBufferBytes) ? static_cast<size_t>(source->remaining) : kBufferBytes;
    if (count > 0 && !StreamReadExactly(source->stream, source->buffer, count)) count = 0;
    source->remaining = count > 0 ? source->remaining - static_cast<int64_t>(count) : 0;
    if (count == 0) {
        if (source->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = count;
    source->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = cinfo->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        FillInputBuffer(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void InstallSource(j_decompress_ptr cinfo, const ImageStream* stream, int64_t remaining) {
    auto* source = static_cast<StreamSource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(StreamSource)));
    source->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kBufferBytes));
    source->stream = stream;
    source->remaining = remaining;
    source->startOfFile = true;
    source->pub.init_source = InitSource;
    source->pub.fill_input_buffer = FillInputBuffer;
    source->pub.skip_input_data = SkipInputData;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = TermSource;
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
    cinfo->src = &source->pub;
}

// State that must survive a longjmp lives here, not in locals of the reader.
struct JpegRead {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    uint8_t* pixels;
};

int Decode(JpegRead* r, const ImageStream* stream, int64_t remaining, RasterImage* image) {
    j_decompress_ptr cinfo = &r->cinfo;
    InstallSource(cinfo, stream, remaining);
    jpeg_read_header(cinfo, TRUE);
    // One or three output components; CMYK and other layouts are refused.
    if (cinfo->out_color_space != JCS_RGB && cinfo->out_color_space != JCS_GRAYSCALE) return -1;
    int components = cinfo->out_color_space == JCS_RGB ? 3 : 1;
#ifdef JCS_EXTENSIONS
    // The decoder writes blue, green, red itself: the same bytes as swapping red and blue afterwards.
    if (components == 3) cinfo->out_color_space = JCS_EXT_BGR;
#endif
    if (ImageBufferBytes(cinfo->image_width, cinfo->image_height, components) < 0) return -1;
    jpeg_start_decompress(cinfo);
    int width = static_cast<int>(cinfo->output_width), height = static_cast<int>(cinfo->output_height);
    if (static_cast<int>(cinfo->output_components) != components) return -1;
    int64_t pitch = int64_t{width} * components;
    int64_t bytes = zb::ImageRowsBytes(pitch, height);
    if (bytes < 0) return -1;
    r->pixels = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(bytes)));
    if (!r->pixels) return -1;
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = r->pixels + static_cast<int64_t>(cinfo->output_scanline) * pitch;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
#ifndef JCS_EXTENSIONS
    if (components == 3)
        for (int64_t i = 0; i < bytes; i += 3) {
            uint8_t red = r->pixels[i];
            r->pixels[i] = r->pixels[i + 2];
            r->pixels[i + 2] = red;
        }
#endif
    jpeg_finish_decompress(cinfo);
    if (components == 1)
        MakeGreyPalettePixelLayout(&image->colorData);
    else
        MakeRGB8PixelLayout(&image->colorData);
    image->width = width;
    image->height = height;
    image->pitch = static_cast<int32_t>(pitch);
    image->pixels = r->pixels;
    r->pixels = nullptr;
    return 0;
}
}  // namespace

int ReadJpegImage(const ImageStream* stream, RasterImage* image) {
    // The start-of-image marker first, so that every other format is passed on without libjpeg's set-up.
    uint8_t marker[2];
    if (!StreamReadExactly(stream, marker, 2) || marker[0] != 0xFF || marker[1] != 0xD8) return -1;
    if (!StreamSeek(stream, 0, STREAM_SEEK_SET)) return -1;
    int64_t remaining = StreamRemaining(stream);
    if (remaining < 0) return -1;

    JpegRead r{};
    r.cinfo.err = jpeg_std_error(&r.error.pub);
    r.error.pub.error_exit = ExitThroughJump;
    r.error.pub.output_message = ShowJpegMessage;
    int result = -1;
    if (setjmp(r.error.back) == 0) {
        jpeg_create_decompress(&r.cinfo);
        result = Decode(&r, stream, remaining, image);
    } else {
        result = -1;
    }
    jpeg_destroy_decompress(&r.cinfo);
    if (r.pixels) FreeMemory(r.pixels);
    if (result != 0) memset(image, 0, sizeof(*image));
    return result;
}

}  // namespace zb
