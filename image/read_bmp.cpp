// BMP reader: 4- and 8-bit palette images (plain, RLE4, RLE8) and 24-bit
// images are decoded here; 1-, 16- and 32-bit and bit-field variants go through
// the platform's DIB conversion to 24-bit blue-green-red.
//
// The info header's fields are read into their 40-byte form (OS/2 headers of
// 12 and 16 to 39 bytes included); the colour table follows the header at its
// own size, with 3-byte entries after the 12-byte header. RLE runs, literals and deltas are clipped to the
// image; pixel offsets past the end and uncompressed pixel data shorter than
// the rows it must hold refuse the file.
#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "image/image_readers.h"
#include "platform/codec/dib.h"

namespace zb {
using namespace codec;

namespace {
struct BmpFile {
    DibInfo info;  // the header and the colour table (or the three masks) as read
    int width, height;
    bool bottomUp;
    int bitCount;
    uint32_t compression;
    int64_t sourceRowBytes;
    uint8_t* data;  // everything from the pixel offset to the end
    int64_t dataBytes;
};

void CopyPalette(const BmpFile& bmp, RasterImage* image, int entries) {
    MakePalettePixelLayout(&image->colorData);
    memset(image->colorData.palette, 0, sizeof(image->colorData.palette));
    for (int i = 0; i < entries; ++i) {
        uint32_t c = bmp.info.colors[i];
        image->colorData.palette[i] =
            PaletteEntry{static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), 0};
    }
}

// Storage row r (0 = first in the file) is image row r of a top-down file, height - 1 - r of a bottom-up one.
int ImageRow(const BmpFile& bmp, int storedRow) { return bmp.bottomUp ? bmp.height - 1 - storedRow : storedRow; }

// RLE8 (fourBit false) or RLE4 (fourBit true) into a cleared one-byte-per-pixel buffer.
// As other readers do, runs, literals and deltas that pass the end of a row or
// of the image are clipped (the pixels outside it are dropped), and data that
// end early keep the pixels decoded so far.
void DecodeRle(const BmpFile& bmp, bool fourBit, uint8_t* out, int64_t pitch) {
    const uint8_t* p = bmp.data;
    const uint8_t* end = bmp.data + bmp.dataBytes;
    int x = 0, row = 0;  // x never passes the width: past it every pixel is dropped anyway
    auto put = [&](int count, auto valueAt) {
        int inside = count < bmp.width - x ? count : bmp.width - x;
        uint8_t* line = out + ImageRow(bmp, row) * pitch;
        for (int i = 0; i < inside; ++i) line[x + i] = valueAt(i);
        x += inside;
    };
    while (end - p >= 2 && row < bmp.height) {
        int count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            if (fourBit)
                put(count, [value](int i) { return static_cast<uint8_t>(i & 1 ? value & 0xF : value >> 4); });
            else
                put(count, [value](int) { return static_cast<uint8_t>(value); });
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++row;
        } else if (value == 1) {  // end of bitmap
            return;
        } else if (value == 2) {  // delta
            if (end - p < 2) return;
            x = p[0] < bmp.width - x ? x + p[0] : bmp.width;
            row += p[1];
            p += 2;
        } else {  // literal run, padded to an even byte count; a run cut short keeps what is there
            int64_t available = end - p;
            int bytes = fourBit ? (value + 1) / 2 : value;
            int pixels = bytes <= available ? value : static_cast<int>(fourBit ? available * 2 : available);
            const uint8_t* literal = p;
            if (fourBit)
                put(pixels, [literal](int i) {
                    return static_cast<uint8_t>(i & 1 ? literal[i / 2] & 0xF : literal[i / 2] >> 4);
                });
            else
                put(pixels, [literal](int i) { return literal[i]; });
            if (bytes > available) return;
            int padded = (bytes + 1) & ~1;
            p += padded <= end - p ? padded : end - p;
        }
    }
    // Data ending without an end-of-bitmap mark keep what was decoded.
}

int ReadRle(const BmpFile& bmp, bool fourBit, RasterImage* image) {
    int64_t pitch = fourBit ? (int64_t{bmp.width} + 3) & ~int64_t{3} : bmp.sourceRowBytes;
    int64_t bytes = zb::ImageRowsBytes(pitch, bmp.height);
    if (bytes < 0) return -1;
    auto* out = static_cast<uint8_t*>(ZB_ALLOC_ZEROED(static_cast<size_t>(bytes)));
    if (!out) return -1;
    DecodeRle(bmp, fourBit, out, pitch);
    CopyPalette(bmp, image, fourBit ? 16 : 256);
    image->pixels = out;
    image->pitch = static_cast<int32_t>(pitch);
    return 0;
}

int ReadFourBit(const BmpFile& bmp, RasterImage* image) {
    int64_t pitch = (int64_t{bmp.width} + 3) & ~int64_t{3};
    int64_t bytes = zb::ImageRowsBytes(pitch, bmp.height);
    if (bytes < 0) return -1;
    auto* out = static_cast<uint8_t*>(ZB_ALLOC_ZEROED(static_cast<size_t>(bytes)));
    if (!out) return -1;
    for (int r = 0; r < bmp.height; ++r) {
        const uint8_t* in = bmp.data + r * bmp.sourceRowBytes;
        uint8_t* line = out + ImageRow(bmp, r) * pitch;
        for (int x = 0; x < bmp.width; ++x) line[x] = x & 1 ? in[x / 2] & 0xF : in[x / 2] >> 4;
    }
    CopyPalette(bmp, image, 16);
    image->pixels = out;
    image->pitch = static_cast<int32_t>(pitch);
    return 0;
}

// 8- and 24-bit: top-down data is the image as it stands; bottom-up rows are reversed.
int ReadPlain(BmpFile* bmp, RasterImage* image) {
    if (bmp->bitCount == 8)
        CopyPalette(*bmp, image, 256);
    else
        MakeRGB8PixelLayout(&image->colorData);
    image->pitch = static_cast<int32_t>(bmp->sourceRowBytes);
    if (!bmp->bottomUp) {
        image->pixels = bmp->data;
        bmp->data = nullptr;
        return 0;
    }
    auto* out = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(bmp->sourceRowBytes * bmp->height)));
    if (!out) return -1;
    for (int r = 0; r < bmp->height; ++r)
        memcpy(out + ImageRow(*bmp, r) * bmp->sourceRowBytes, bmp->data + r * bmp->sourceRowBytes,
               static_cast<size_t>(bmp->sourceRowBytes));
    image->pixels = out;
    return 0;
}

// Every other variant: drawn by the platform into a 24-bit top-down DIB section.
int ReadThroughPlatform(const BmpFile& bmp, RasterImage* image) {
    DibInfo target{};
    target.header.size = 40;
    target.header.width = bmp.width;
    target.header.height = -bmp.height;
    target.header.planes = 1;
    target.header.bitCount = 24;
    target.header.compression = DIB_COMPRESSION_RGB;
    DibBitmap* section = CreateDIBSection(&target);
    DibBitmapInfo sectionInfo{};
    if (!section || !GetDibBitmapInfo(section, &sectionInfo) || !sectionInfo.bits) {
        DeleteDibBitmap(section);
        return WriteLog("ＤＩＢの作成に失敗しました3\n");
    }
    if (SetDibBitsToBitmap(section, &bmp.info, bmp.data, static_cast<size_t>(bmp.dataBytes)) == 0) {
        DeleteDibBitmap(section);
        return -1;
    }
    int64_t rowBytes = (int64_t{sectionInfo.rowBytes} + 3) & ~int64_t{3};
    size_t bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(sectionInfo.height);
    auto* out = static_cast<uint8_t*>(ZB_ALLOC(bytes));
    if (!out) {
        DeleteDibBitmap(section);
        return WriteLog("２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
    }
    memcpy(out, sectionInfo.bits, bytes);
    DeleteDibBitmap(section);
    MakeRGB8PixelLayout(&image->colorData);
    image->pixels = out;
    image->pitch = static_cast<int32_t>(rowBytes);
    return 0;
}

// The info header after the file header, as its 40-byte form. The OS/2 1.x header of 12 bytes has 16-bit
// sizes and 3-byte colour entries; an OS/2 2.x header shorter than 40 bytes (16 at the least) ends early and
// the fields it leaves out are zero; any other size below 40 is taken as 40. headerBytes receives where the
// colour table starts (after the header), entryBytes the size of one colour entry.
int ReadInfoHeader(const ImageStream* stream, int64_t fileSize, DibHeader* h, int64_t* headerBytes, int* entryBytes) {
    uint8_t info[40] = {};
    size_t got = StreamRead(stream, info, 1, sizeof(info));
    if (got < 12) return -1;
    uint32_t size = LoadU32(info);
    *entryBytes = 4;
    *headerBytes = 40;
    if (size == 12) {
        h->size = 12;
        h->width = LoadU16(info + 4);
        h->height = LoadU16(info + 6);
        h->planes = LoadU16(info + 8);
        h->bitCount = LoadU16(info + 10);
        *entryBytes = 3;
        *headerBytes = 12;
        return 0;
    }
    if (size >= 16 && size < 40) {
        if (got < size) return -1;
        memset(info + size, 0, sizeof(info) - size);
        *headerBytes = size;
    } else {
        if (got < sizeof(info)) return -1;
        if (size > 40 && size < fileSize) *headerBytes = size;
    }
    h->size = size;
    h->width = static_cast<int32_t>(LoadU32(info + 4));
    h->height = static_cast<int32_t>(LoadU32(info + 8));
    h->planes = LoadU16(info + 12);
    h->bitCount = LoadU16(info + 14);
    h->compression = LoadU32(info + 16);
    h->sizeImage = LoadU32(info + 20);
    h->colorsUsed = LoadU32(info + 32);
    h->colorsImportant = LoadU32(info + 36);
    return 0;
}

int Decode(BmpFile* bmp, RasterImage* image) {
    bool needsRows = bmp->compression != DIB_COMPRESSION_RLE8 && bmp->compression != DIB_COMPRESSION_RLE4;
    if (needsRows && bmp->sourceRowBytes * bmp->height > bmp->dataBytes) return -1;
    if (bmp->compression == DIB_COMPRESSION_RLE8) return bmp->bitCount == 8 ? ReadRle(*bmp, false, image) : -1;
    if (bmp->compression == DIB_COMPRESSION_RLE4) return bmp->bitCount == 4 ? ReadRle(*bmp, true, image) : -1;
    if (bmp->compression == DIB_COMPRESSION_RGB && bmp->bitCount == 4) return ReadFourBit(*bmp, image);
    if (bmp->compression == DIB_COMPRESSION_RGB && (bmp->bitCount == 8 || bmp->bitCount == 24))
        return ReadPlain(bmp, image);
    return ReadThroughPlatform(*bmp, image);
}
}  // namespace

int ReadBmpImage(const ImageStream* stream, RasterImage* image) {
    if (!StreamSeek(stream, 0, STREAM_SEEK_END)) return -1;
    int64_t fileSize = StreamTell(stream);
    if (fileSize < 0 || !StreamSeek(stream, 0, STREAM_SEEK_SET)) return -1;

    uint8_t fileHeader[14];
    if (!StreamReadExactly(stream, fileHeader, sizeof(fileHeader)) || fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return -1;
    BmpFile bmp{};
    int entryBytes = 0;
    int64_t headerBytes = 0;
    if (ReadInfoHeader(stream, fileSize, &bmp.info.header, &headerBytes, &entryBytes) != 0) return -1;
    DibHeader& h = bmp.info.header;

    // The colour table after the header at its own size; bytes past a short table are taken as entries
    // too, and a file ending early leaves the rest zero. The three masks follow the 40-byte part: in the
    // table of a 40-byte header, inside the longer headers.
    int tableEntries = 0;
    int64_t tableOffset = 14 + 40;
    if (h.bitCount <= 8) {
        tableEntries = 1 << h.bitCount;
        tableOffset = 14 + headerBytes;
    } else if (h.bitCount == 16 || h.bitCount == 32 || h.compression == DIB_COMPRESSION_BITFIELDS) {
        tableEntries = 3;
    }
    if (tableEntries > 0) {
        uint8_t table[256 * 4] = {};
        int tableBytes = tableEntries * (h.bitCount <= 8 ? entryBytes : 4);
        if (!StreamSeek(stream, tableOffset, STREAM_SEEK_SET)) return -1;
        StreamRead(stream, table, 1, static_cast<size_t>(tableBytes));
        for (int i = 0; i < tableEntries; ++i) {
            const uint8_t* entry = table + i * (h.bitCount <= 8 ? entryBytes : 4);
            bmp.info.colors[i] = entryBytes == 3 && h.bitCount <= 8
                                     ? uint32_t{entry[0]} | uint32_t{entry[1]} << 8 | uint32_t{entry[2]} << 16
                                     : LoadU32(entry);
        }
    }

    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return -1;
    bmp.width = h.width;
    bmp.height = h.height < 0 ? -h.height : h.height;
    bmp.bottomUp = h.height > 0;
    bmp.bitCount = h.bitCount;
    bmp.compression = h.compression;
    if (bmp.bitCount < 1 || bmp.bitCount > 32 || ImageBufferBytes(bmp.width, bmp.height, 4) < 0) return -1;
    bmp.sourceRowBytes = DibRowBytes(bmp.width, bmp.bitCount);

    int64_t offset = LoadU32(fileHeader + 10);
    bmp.dataBytes = fileSize - offset;
    if (bmp.dataBytes <= 0 || bmp.dataBytes > g_imageMaxBytes || !StreamSeek(stream, offset, STREAM_SEEK_SET))
        return -1;
    bmp.data = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(bmp.dataBytes)));
    if (!bmp.data) return -1;
    int result = -1;
    if (StreamReadExactly(stream, bmp.data, static_cast<size_t>(bmp.dataBytes))) {
        image->width = bmp.width;
        image->height = bmp.height;
        result = Decode(&bmp, image);
    }
    if (bmp.data) FreeMemory(bmp.data);
    if (result != 0) memset(image, 0, sizeof(*image));
    return result;
}

}  // namespace zb
