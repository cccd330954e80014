// TGA reader: colour-mapped (types 1 and 9) and true-colour (types 2 and 10)
// images of 16, 24 or 32 bits, plain or run-length encoded, in any of the four
// orientations; the result is always left to right and top row first.
//
// RLE packets that run past the pixel count or past the data, colour maps that
// reach past entry 255 and pixel data shorter than the image refuse the file.
#include <cstring>

#include "core/memory.h"
#include "image/image_readers.h"

namespace zb {
using namespace codec;

namespace {
// Both sides are capped here, so the largest image has 8192 * 8192 = 67,108,864 pixels, or
// 268,435,456 bytes at four bytes each.
constexpr int kMaxSide = 8192;
constexpr char kFooterSignature[] = "TRUEVISION-XFILE";

// The 18 header bytes widened to int, so sums such as mapFirst + mapLength cannot wrap at 16 bits.
// The fields stand in file order because ReadTgaImage fills them by position; reordering them
// would silently mix up values.
struct TgaHeader {
    int idLength, colorMapType, imageType;
    int mapFirst, mapLength, mapEntryBits;
    int xOrigin, yOrigin, width, height;
    int pixelBits, descriptor;
};

// Decodes `count` values of `valueBytes` bytes from RLE packets in [p, end) into out.
bool DecodePackets(const uint8_t* p, const uint8_t* end, uint8_t* out, int64_t count, int valueBytes) {
    int64_t done = 0;
    while (done < count) {
        if (p >= end) return false;
        int header = *p++;
        // The low seven bits hold the run length less one, so a packet covers 1 to 128 values and
        // each pass advances. 0x82 repeats the next value three times; 0x02 is followed by three
        // separate values.
        int64_t run = (header & 0x7F) + 1;
        // Tested before either branch writes, as out has room for exactly count values. Rows are
        // not looked at, so a packet may cross from one row into the next.
        if (run > count - done) return false;
        if (header & 0x80) {
            if (end - p < valueBytes) return false;
            for (int64_t i = 0; i < run; ++i) memcpy(out + (done + i) * valueBytes, p, static_cast<size_t>(valueBytes));
            p += valueBytes;
        } else {
            int64_t bytes = run * valueBytes;
            if (end - p < bytes) return false;
            memcpy(out + done * valueBytes, p, static_cast<size_t>(bytes));
            p += bytes;
        }
        done += run;
    }
    return true;
}

// The pixel values (indices or pixels) of the image in file order.
uint8_t* ReadValues(const ImageStream* stream, const TgaHeader& h, bool rle, int64_t dataEnd, int valueBytes) {
    int64_t count = int64_t{h.width} * h.height;
    int64_t bytes = count * valueBytes;
    auto* values = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(bytes)));
    if (!values) return nullptr;
    // Plain data is read straight into the result, from wherever the caller left the stream. On
    // success the caller owns the buffer.
    if (!rle) {
        if (StreamReadExactly(stream, values, static_cast<size_t>(bytes))) return values;
        FreeMemory(values);
        return nullptr;
    }
    int64_t position = StreamTell(stream);
    // The packed size is not stored in the header, so everything up to dataEnd is loaded.
    // DecodePackets stops once count values are out, and bytes left over after the last packet do
    // no harm.
    int64_t packedBytes = dataEnd - position;
    if (position < 0 || packedBytes <= 0 || packedBytes > g_imageMaxBytes) {
        FreeMemory(values);
        return nullptr;
    }
    auto* packed = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(packedBytes)));
    bool ok = packed && StreamReadExactly(stream, packed, static_cast<size_t>(packedBytes)) &&
              DecodePackets(packed, packed + packedBytes, values, count, valueBytes);
    if (packed) FreeMemory(packed);
    if (ok) return values;
    FreeMemory(values);
    return nullptr;
}

// Right-to-left rows are mirrored and bottom-up rows reversed, into a new buffer.
bool Orient(RasterImage* image, bool rightToLeft, bool bottomUp) {
    // Already in the wanted order: the buffer stays as it is and nothing is allocated.
    if (!rightToLeft && !bottomUp) return true;
    int bytes = image->colorData.pixelBytes;
    size_t total = static_cast<size_t>(image->pitch) * image->height;
    auto* out = static_cast<uint8_t*>(ZB_ALLOC(total));
    if (!out) return false;
    for (int y = 0; y < image->height; ++y) {
        // With height 3 and bottomUp, output row 0 comes from file row 2, row 1 from row 1 and row
        // 2 from row 0.
        const uint8_t* from = image->pixels + static_cast<int64_t>(bottomUp ? image->height - 1 - y : y) * image->pitch;
        uint8_t* to = out + static_cast<int64_t>(y) * image->pitch;
        if (!rightToLeft) {
            memcpy(to, from, static_cast<size_t>(image->pitch));
            continue;
        }
        for (int x = 0; x < image->width; ++x)
            memcpy(to + static_cast<int64_t>(image->width - 1 - x) * bytes, from + static_cast<int64_t>(x) * bytes,
                   static_cast<size_t>(bytes));
    }
    // The old pixels go only after every row is copied. When the allocation above fails, the image
    // still owns them and the caller must release it.
    FreeMemory(image->pixels);
    image->pixels = out;
    return true;
}
}  // namespace

// Returns 0 with image owning the new pixels, or -1. The stream is read in file order after the
// footer probe: header, id field, colour map, pixels. Each step relies on the position the one
// before it left.
int ReadTgaImage(const ImageStream* stream, RasterImage* image) {
    if (!StreamSeek(stream, 0, STREAM_SEEK_END)) return -1;
    int64_t fileSize = StreamTell(stream);
    if (fileSize < 18) return -1;
    int64_t dataEnd = fileSize;
    uint8_t footer[26];
    // The footer is cut off the data only if its first four bytes are zero as well; otherwise, or
    // if it cannot be read, dataEnd stays at the file's end. Only the RLE path uses dataEnd.
    if (fileSize >= 26 && StreamSeek(stream, fileSize - 26, STREAM_SEEK_SET) && StreamReadExactly(stream, footer, 26) &&
        memcmp(footer + 8, kFooterSignature, 16) == 0 && LoadU32(footer) == 0)
        dataEnd = fileSize - 26;

    uint8_t raw[18];
    if (!StreamSeek(stream, 0, STREAM_SEEK_SET) || !StreamReadExactly(stream, raw, sizeof(raw))) return -1;
    TgaHeader h{raw[0],
                raw[1],
                raw[2],
                LoadU16(raw + 3),
                LoadU16(raw + 5),
                raw[7],
                LoadU16(raw + 8),
                LoadU16(raw + 10),
                LoadU16(raw + 12),
                LoadU16(raw + 14),
                raw[16],
                raw[17]};
    bool mapped = h.imageType == 1 || h.imageType == 9;
    bool trueColour = h.imageType == 2 || h.imageType == 10;
    if (!mapped && !trueColour) return -1;
    if (h.xOrigin != 0 || h.yOrigin != 0) return -1;
    if (h.width < 1 || h.height < 1 || h.width > kMaxSide || h.height > kMaxSide) return -1;
    // For mapped images the depth is that of the map's entries, since the result holds looked-up
    // colours, not indices.
    int depth = mapped ? h.mapEntryBits : h.pixelBits;
    if (depth != 16 && depth != 24 && depth != 32) return -1;
    // Indices must be single bytes, and the map must end by entry 255, which keeps the read below
    // inside map's 256 * 4 bytes.
    if (mapped && (h.pixelBits != 8 || h.mapFirst + h.mapLength > 256)) return -1;
    int pixelBytes = depth / 8;
    if (ImageBufferBytes(h.width, h.height, pixelBytes) < 0) return -1;
    if (!StreamSeek(stream, h.idLength, STREAM_SEEK_CURRENT)) return -1;

    // Zeroed so that an index outside the entries the file supplies gives a pixel of zero bytes.
    uint8_t map[256 * 4] = {};
    if (mapped) {
        if (!StreamReadExactly(stream, map + h.mapFirst * pixelBytes, static_cast<size_t>(h.mapLength) * pixelBytes))
            return -1;
    } else if (h.colorMapType == 1) {
        // A true-colour file may still carry a colour map; the pixels start after it.
        int64_t mapBytes = int64_t{h.mapLength} * ((h.mapEntryBits + 7) / 8);
        if (!StreamSeek(stream, mapBytes, STREAM_SEEK_CURRENT)) return -1;
    }

    // Only types 1, 2, 9 and 10 get this far, so this picks out 9 and 10.
    bool rle = h.imageType >= 9;
    uint8_t* values = ReadValues(stream, h, rle, dataEnd, mapped ? 1 : pixelBytes);
    if (!values) return -1;
    image->width = h.width;
    image->height = h.height;
    image->pitch = h.width * pixelBytes;
    switch (depth) {
        // The last mask is 0 here, so the top bit of a 16-bit pixel belongs to no channel.
        case 16: MakePixelLayoutFromMasks(&image->colorData, 16, 0x7C00, 0x3E0, 0x1F, 0); break;
        case 24: MakePixelLayoutFromMasks(&image->colorData, 24, 0xFF0000, 0xFF00, 0xFF, 0); break;
        default: MakePixelLayoutFromMasks(&image->colorData, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000); break;
    }
    if (mapped) {
        int64_t count = int64_t{h.width} * h.height;
        auto* pixels = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(count * pixelBytes)));
        if (!pixels) {
            FreeMemory(values);
            // The size and layout are already set but no pixels are attached, so the image is
            // cleared instead of released.
            memset(image, 0, sizeof(*image));
            return -1;
        }
        for (int64_t i = 0; i < count; ++i)
            memcpy(pixels + i * pixelBytes, map + values[i] * pixelBytes, static_cast<size_t>(pixelBytes));
        FreeMemory(values);
        image->pixels = pixels;
    } else {
        image->pixels = values;
    }
    // Bit 0x10 marks right-to-left rows. Bit 0x20 marks top row first, so its absence means the
    // rows must be reversed.
    if (!Orient(image, (h.descriptor & 0x10) != 0, (h.descriptor & 0x20) == 0)) {
        ReleaseImage(image);
        return -1;
    }
    return 0;
}

}  // namespace zb
