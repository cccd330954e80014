// PNG reader through libpng: 16-bit channels stripped to 8, small depths
// packed to one byte per pixel, grey and transparency expanded, colour in
// blue-green-red order. Palette files without transparency stay 8-bit palette
// images; grey files become grey palette images, or a 16-bit grey format when
// expansion gave them a second (alpha) byte, whose alpha is not kept.
//
// libpng reports errors by longjmp back into the reader, which then frees
// everything; the read callback refuses a request for more bytes than remain.
// libpng's messages go to the debugger output, never to standard error.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include <cstdio>

#include "core/memory.h"
#include "image/image_readers.h"
#include "platform/os/os.h"

namespace zb {
using namespace codec;

namespace {
void ShowPngMessage(const char* kind, png_const_charp message) {
    char text[256];
    snprintf(text, sizeof(text), "libpng %s: %s\n", kind, message ? message : "");
    OsDebugOutput(text);
}

[[noreturn]] void StopOnPngError(png_structp png, png_const_charp message) {
    ShowPngMessage("error", message);
    png_longjmp(png, 1);
}

void NotePngWarning(png_structp, png_const_charp message) { ShowPngMessage("warning", message); }

struct PngSource {
    const ImageStream* stream;
    int64_t remaining;
};

void ReadFromStream(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (static_cast<int64_t>(length) > source->remaining) png_error(png, "Read Error");
    if (!StreamReadExactly(source->stream, data, length)) png_error(png, "Read Error");
    source->remaining -= static_cast<int64_t>(length);
}

// State that must survive a longjmp lives here, not in locals of the reader.
struct PngRead {
    png_structp png;
    png_infop info;
    PngSource source;
    uint8_t* pixels;
    png_bytep* rows;
};

void SetGreyWordLayout(PixelLayout* layout) {
    MakePixelLayoutFromMasks(layout, 16, 0xFF, 0xFF, 0xFF, 0);
    layout->redMask = layout->greenMask = layout->blueMask = 0xFF;
    layout->redShift = layout->greenShift = layout->blueShift = 0;
    layout->redWidth = layout->greenWidth = layout->blueWidth = 8;
    layout->spareMask = 0xFF00;
}

// Everything between setjmp and the end; returns 0 on success.
int Decode(PngRead* r, RasterImage* image) {
    png_structp png = r->png;
    png_infop info = r->info;
    png_set_read_fn(png, &r->source, ReadFromStream);
    png_set_sig_bytes(png, 0);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if (ImageBufferBytes(width, height, 4) < 0) return -1;

    bool grey = (colourType & PNG_COLOR_MASK_COLOR) == 0;
    bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_packswap(png);
    bool expanded = (grey && bitDepth <= 8) || hasTransparency;
    if (expanded) png_set_expand(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);  // interlaced files decode to whole rows as well
    png_read_update_info(png, info);
    size_t rowBytes = png_get_rowbytes(png, info);
    int channels = png_get_channels(png, info);
    int64_t bytes = zb::ImageRowsBytes(static_cast<int64_t>(rowBytes), height);
    if (bytes < 0) return -1;

    // Decoded straight into the image's own buffer: the same bytes as a separate block copied over.
    r->pixels = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(bytes)));
    r->rows = static_cast<png_bytep*>(ZB_ALLOC(sizeof(png_bytep) * height));
    if (!r->pixels || !r->rows) return -1;
    for (png_uint_32 y = 0; y < height; ++y) r->rows[y] = r->pixels + y * rowBytes;
    png_read_image(png, r->rows);
    png_read_end(png, info);

    PixelLayout* layout = &image->colorData;
    if (colourType == PNG_COLOR_TYPE_PALETTE && !expanded) {
        MakePalettePixelLayout(layout);
        memset(layout->palette, 0, sizeof(layout->palette));
        png_colorp palette = nullptr;
        int entries = 0;
        if (png_get_PLTE(png, info, &palette, &entries) == PNG_INFO_PLTE) {
            for (int i = 0; i < entries && i < 256; ++i)
                layout->palette[i] = PaletteEntry{palette[i].blue, palette[i].green, palette[i].red, 0};
        }
    } else if (!grey || colourType == PNG_COLOR_TYPE_PALETTE) {
        if (channels == 4)
            MakeARGB8PixelLayout(layout);
        else if (channels == 3)
            MakeRGB8PixelLayout(layout);
        else
            return -1;
    } else if (rowBytes / 2 < width) {
        MakeGreyPalettePixelLayout(layout);
    } else {
        SetGreyWordLayout(layout);
    }
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->pitch = static_cast<int32_t>(rowBytes);
    image->pixels = r->pixels;
    r->pixels = nullptr;
    return 0;
}
}  // namespace

int ReadPngImage(const ImageStream* stream, RasterImage* image) {
    // A quick look at the signature spares libpng's set-up for every other format.
    uint8_t signature[8];
    if (!StreamReadExactly(stream, signature, sizeof(signature)) || png_sig_cmp(signature, 0, 8) != 0) return -1;
    if (!StreamSeek(stream, 0, STREAM_SEEK_SET)) return -1;

    PngRead r{};
    r.source.stream = stream;
    r.source.remaining = StreamRemaining(stream);
    if (r.source.remaining < 0) return -1;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnPngError, NotePngWarning);
    if (!r.png) return -1;
    r.info = png_create_info_struct(r.png);
    int result = -1;
    if (r.info) {
        if (setjmp(png_jmpbuf(r.png)) == 0)
            result = Decode(&r, image);
        else
            result = -1;
    }
    png_destroy_read_struct(&r.png, r.info ? &r.info : nullptr, nullptr);
    if (r.rows) FreeMemory(r.rows);
    if (r.pixels) FreeMemory(r.pixels);
    if (result != 0) memset(image, 0, sizeof(*image));
    return result;
}

}  // namespace zb
