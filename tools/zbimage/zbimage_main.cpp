// zbimage: shows how the library sees an image file.
//
//   zbimage info FILE          the reader that accepted it, size, depth, masks or
//                              palette, alpha, block format, mip levels, and the
//                              "_a" alpha companion the loader would pick up
//   zbimage topng FILE OUT.png loads FILE as the library does (with its "_a"
//                              companion when present) and writes it as a 32-bit
//                              RGBA PNG converted by ConvertPixels
//
// A file the library refuses prints why and exits with status 1.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "file/stream_ops.h"
#include "image/image_load.h"
#include "image/image_ops.h"
#include "image/pixel_format.h"

namespace zb {
using namespace codec;

namespace {
int Usage() {
    fprintf(stderr,
            "usage: zbimage info FILE\n"
            "       zbimage topng FILE OUT.png\n");
    return 2;
}

// What the first bytes claim, to explain a refusal.
const char* GuessFormat(const unsigned char* head, size_t size) {
    // Each test checks the size before it touches the bytes, so a file of one or two bytes simply
    // matches nothing.
    if (size >= 2 && head[0] == 'B' && head[1] == 'M') return "BMP";
    if (size >= 2 && head[0] == 0xFF && head[1] == 0xD8) return "JPEG";
    // png_sig_cmp works like memcmp: 0 means the signature matches.
    if (size >= 8 && png_sig_cmp(head, 0, 8) == 0) return "PNG";
    if (size >= 4 && memcmp(head, "BGRA", 4) == 0) return "BGRA";
    if (size >= 3 && memcmp(head, "DDS", 3) == 0) return "DDS";
    // TGA has no signature at its start, only an image type in the third byte. That is weak
    // evidence, so it is tried after the real signatures.
    if (size >= 3 && (head[2] == 1 || head[2] == 2 || head[2] == 9 || head[2] == 10)) return "TGA";
    return nullptr;
}

// Explains a failure and returns 1 for the caller to use as exit status. It opens the file again
// by name, because the callers have closed their stream or never had one.
int Refuse(const char* fileName) {
    StreamHandle handle = OpenStreamFile(fileName, 0, 1, 0);
    if (!handle) {
        fprintf(stderr, "zbimage: %s: cannot be opened\n", fileName);
        return 1;
    }
    unsigned char head[16] = {};
    // Elements of one byte make the result a byte count; a file shorter than 16 bytes gives a
    // smaller one, which GuessFormat respects.
    size_t got = GetDefaultStreamOps()->read(head, 1, sizeof(head), handle);
    GetDefaultStreamOps()->close(handle);
    const char* guess = GuessFormat(head, got);
    // Tested first, since GuessFormat has no answer for an empty file and the message would call
    // it an unknown format.
    if (got == 0)
        fprintf(stderr, "zbimage: %s: refused: the file is empty\n", fileName);
    else if (guess)
        fprintf(stderr,
                "zbimage: %s: refused: it starts like a %s file, but the %s reader found it damaged or of "
                "a variant it does not read\n",
                fileName, guess, guess);
    else
        fprintf(stderr, "zbimage: %s: refused: not a BMP, JPEG, PNG, BGRA, TGA or DDS file\n", fileName);
    return 1;
}

// The value is unsigned, so the upper bound is the only check needed: 5 gives "DXT5", 6 gives
// "unknown".
const char* BlockName(uint32_t format) {
    static const char* const names[] = {"none", "DXT1", "DXT2", "DXT3", "DXT4", "DXT5"};
    return format <= 5 ? names[format] : "unknown";
}

// Loads the image through the library and prints what the reader found. Past the refusals, the
// image has to be released at the end.
int Info(const char* fileName) {
    StreamHandle handle = OpenStreamFile(fileName, 0, 1, 0);
    if (!handle) return Refuse(fileName);
    ImageStream stream{GetDefaultStreamOps(), handle};
    RasterImage image{};
    const char* reader = nullptr;
    int result = ReadImageStreamNamed(&stream, &image, &reader);
    // Closed before the result is looked at, so that success and refusal both release the handle,
    // and Refuse can open the file anew.
    stream.ops->close(handle);
    if (result != 0) return Refuse(fileName);

    const PixelLayout& l = image.colorData;
    printf("file:    %s\n", fileName);
    printf("reader:  %s\n", reader);
    printf("size:    %d x %d\n", image.width, image.height);
    printf("depth:   %d bits (%d bytes per pixel), pitch %d\n", l.depth, l.pixelBytes, image.pitch);
    // The three kinds exclude one another here: block data has neither palette nor masks to show,
    // and a palette image has indices in place of colour masks.
    if (l.blockFormat) {
        printf("blocks:  %s, %d mip levels\n", BlockName(l.blockFormat), image.mipCount);
    } else if (IsPaletteLayout(&l)) {
        // Finds the highest index in use, one byte per pixel. Rows are pitch bytes apart, which
        // may be more than the width: with a pitch of 12, pixel x 3 of row 2 is byte 27.
        int largest = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.pixels[static_cast<size_t>(y) * image.pitch + x] > largest)
                    largest = image.pixels[static_cast<size_t>(y) * image.pitch + x];
        printf("palette: 256 entries, indices up to %d used\n", largest);
    } else {
        printf("masks:   red %08X green %08X blue %08X alpha %08X spare %08X\n", l.redMask, l.greenMask, l.blueMask,
               l.alphaMask, l.spareMask);
        if (image.mipCount) printf("mips:    %d levels\n", image.mipCount);
    }
    printf("alpha:   %s\n", l.alphaWidth ? "yes" : "no");
    char alphaName[1024];
    // If no companion name can be made, the line is left out altogether.
    if (MakeAlphaFileName(fileName, alphaName, sizeof(alphaName)) == 0) {
        // Opened only to learn whether it exists; its contents are not examined.
        StreamHandle companion = OpenStreamFile(alphaName, 0, 1, 0);
        if (companion) GetDefaultStreamOps()->close(companion);
        printf("companion: %s (%s)\n", alphaName, companion ? "present" : "absent");
    }
    ReleaseImage(&image);
    return 0;
}

// Expects rows packed without padding, as no pitch is passed: row y starts at y * width * 4, so
// with a width of 10 row 2 starts at byte 80. On failure a partial file may remain.
bool WritePng(const char* outName, const uint8_t* bgra, int width, int height) {
    FILE* file = fopen(outName, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info;
    // setjmp returns 0 on the first pass. An error inside any libpng call below jumps back here
    // with another value, and control goes to the else branch.
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Applies to the rows written after it; without it red and blue would be swapped in the
        // file.
        png_set_bgr(png);  // the pixels are blue, green, red, alpha
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(bgra + static_cast<size_t>(y) * width * 4));
        png_write_end(png, info);
    } else {
        ok = false;
    }
    // Reached on success and failure alike, also when one of the two structures was never created.
    png_destroy_write_struct(&png, &info);
    // fclose writes out what is still buffered, so its result counts too. It stands first in the
    // condition so that the file is closed even when ok is false.
    return fclose(file) == 0 && ok;
}

// Loads, decodes block data, converts to 32-bit pixels and writes them. After a successful load
// every path runs to the single exit at the end, where all three images are released.
int ToPng(const char* fileName, const char* outName) {
    RasterImage image{}, alpha{};
    // A negative result is a refusal, 0 means the alpha companion was loaded too, and a positive
    // one means the image came alone.
    int loaded = LoadImageWithAlpha({.fileName = fileName}, &image, &alpha);
    if (loaded < 0) return Refuse(fileName);
    // Assumes failure; only a completed PNG sets it to 0.
    int status = 1;
    RasterImage out{};
    // Block data must be turned into plain pixels before ConvertPixels gets it. The alpha image is
    // decoded only if one was loaded.
    if (DecodeBlockImage(&image) != 0 || (loaded == 0 && DecodeBlockImage(&alpha) != 0)) {
        fprintf(stderr, "zbimage: %s: the block data cannot be decoded\n", fileName);
    } else if (CreateARGB8Image(image.width, image.height, &out) != 0) {
        fprintf(stderr, "zbimage: %s: no memory for %d x %d pixels\n", fileName, image.width, image.height);
    } else {
        bool useAlpha = loaded == 0;
        // An alpha image has to cover the picture in both directions; a larger one is accepted. A
        // 64 x 64 image with a 64 x 32 companion is converted without it, and the exit status can
        // still be 0.
        if (useAlpha && (alpha.width < image.width || alpha.height < image.height)) {
            fprintf(stderr, "zbimage: warning: the alpha image is %d x %d, smaller than the image; ignored\n",
                    alpha.width, alpha.height);
            useAlpha = false;
        }
        if (useAlpha) printf("alpha from %s's \"_a\" companion\n", fileName);
        ImageRect all{0, 0, image.width, image.height};
        ConvertOptions options;
        // Left at its default otherwise, so the conversion is given no separate alpha source.
        if (useAlpha) options.alphaImage = {alpha.pixels, alpha.pitch, &alpha.colorData};
        ConvertPixels({out.pixels, out.pitch, &out.colorData}, 0, 0, {image.pixels, image.pitch, &image.colorData}, all,
                      options);
        if (WritePng(outName, out.pixels, out.width, out.height)) {
            printf("%s: %d x %d RGBA written\n", outName, out.width, out.height);
            status = 0;
        } else {
            fprintf(stderr, "zbimage: %s: cannot be written\n", outName);
        }
    }
    ReleaseImage(&out);
    ReleaseImage(&image);
    ReleaseImage(&alpha);
    return status;
}
}  // namespace

}  // namespace zb

using namespace zb;

// The number of arguments must match the command exactly; anything else prints the usage and exits
// with 2.
int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "info") == 0) return Info(argv[2]);
    if (argc == 4 && strcmp(argv[1], "topng") == 0) return ToPng(argv[2], argv[3]);
    return Usage();
}
