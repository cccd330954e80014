// Fuzzes the image reader chain on a memory stream, then works the image it
// accepted: block decoding, pixel reads, a conversion to A8R8G8B8, mirroring,
// a store into a MEMIMG and the DIB export. A refused image and a released one
// must leave no memory-manager block behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/memory.h"
#include "file/stream_ops.h"
#include "image/image_load.h"
#include "image/image_ops.h"
#include "image/memimg.h"

namespace zb {
using namespace codec;

namespace {
void Exercise(RasterImage* image) {
    ReadPixelARGB(image, 0, 0);
    ReadPixelARGB(image, image->width - 1, image->height - 1);
    if (DecodeBlockImage(image) != 0) return;
    int r, g, b, a;
    GetImagePixel(image, image->width - 1, image->height - 1, &r, &g, &b, &a);
    RasterImage argb{};
    if (CreateARGB8Image(image->width, image->height, &argb) == 0) {
        ImageRect all{0, 0, image->width, image->height};
        ConvertPixels({argb.pixels, argb.pitch, &argb.colorData}, 0, 0,
                      {image->pixels, image->pitch, &image->colorData}, all,
                      {.mirror = true, .dither = DITHER_CARRIED});
        ReleaseImage(&argb);
    }
    // The direct pairs and the key options, on a corner of the image.
    int width = image->width < 16 ? image->width : 16, height = image->height < 16 ? image->height : 16;
    ImageRect corner{0, 0, width, height};
    for (int code : {22, 23, 24, 25}) {
        RasterImage target{};
        if (CreateImageLike(width, height, PixelLayoutForFormat(code), &target) != 0) continue;
        ConvertPixels({target.pixels, target.pitch, &target.colorData}, 0, 0,
                      {image->pixels, image->pitch, &image->colorData}, corner,
                      {.keyToAlpha = code == 25, .keyColor = 0x00FF00FF, .skipKey = code == 24});
        ScaleImageRect(0, 0, width, height, &target, 0, 0, width > 1 ? width / 2 : 1, height, image, 1);
        ReleaseImage(&target);
    }
    PixelLayout grey{};
    MakeGreyPalettePixelLayout(&grey);
    RasterImage palette{};
    if (CreateImageLike(width, height, &grey, &palette) == 0) {
        CopyImageRect(-1, -1, width, height, 0, 0, image, &palette);
        ReleaseImage(&palette);
    }
    MirrorImage(image);
    if (int64_t{image->width} * image->height <= 256 * 256) {
        MEMIMG memimg{};
        if (CreateMemImg(&memimg, image->width, image->height, -1, 0, 1, 0, 1, 1, nullptr) == 0) {
            StoreImageInMemImg(image, nullptr, &memimg, 0, 0, image->width, image->height, 0, 0, 1);
            ReleaseMemImg(&memimg);
        }
    }
    DibInfo info;
    uint8_t* bits = nullptr;
    if (ExportImageAsDIB(image, &info, &bits, 0, 0) == 1) FreeMemory(bits);
}
}  // namespace

}  // namespace zb

using namespace zb;
using namespace zb::codec;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_imageMaxBytes = 256 << 10;  // keeps every input cheap
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int blocks = GetMemoryBlockCount();
    StreamHandle handle = OpenMemoryStream(data, size);
    if (!handle) return 0;
    ImageStream stream{GetMemoryStreamOps(), handle};
    RasterImage image;
    if (ReadImageStream(&stream, &image) == 0) {
        Exercise(&image);
        ReleaseImage(&image);
    }
    stream.ops->close(handle);
    if (GetMemoryBlockCount() != blocks) abort();
    return 0;
}
