// Writers of small image files (see image_fixtures.h).
#include "tests/image/image_fixtures.h"

#include <png.h>

#include <cstdio>
#include <cstring>
// clang-format off
#include <jpeglib.h>

namespace zb {
// clang-format on

void Put16(Bytes* out, uint32_t v) {
    // The casts keep one byte at a time, low byte first, and drop what lies above bit 15. So
    // 0x1234 becomes 34 12, and a negative int cast by a caller keeps its two's complement low
    // half.
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes* out, uint32_t v) {
    // The low half goes first to keep the whole value little-endian: 0x11223344 becomes 44 33 22
    // 11.
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// ---------------------------------------------------------------- BMP

Bytes MakeBmp(const BmpFixture& fixture) {
    Bytes out;
    bool core = fixture.headerSize == 12;  // OS/2 1.x: 16-bit sizes, 3-byte colour entries
    // Must agree with what the branches below write per entry, three bytes or four, or the default
    // offset would miss the end of the table.
    uint32_t tableBytes = static_cast<uint32_t>(fixture.table.size() * (core ? 3 : 4));
    uint32_t headerSize = static_cast<uint32_t>(fixture.headerSize);
    // A fixture offset of 0 or more is used as given. The default fixture has no table, so its
    // pixels start at 14 + 40 + 0 = 54.
    uint32_t offset =
        fixture.pixelOffset >= 0 ? static_cast<uint32_t>(fixture.pixelOffset) : 14 + headerSize + tableBytes;
    out.push_back('B');
    out.push_back('M');
    // Matches the final length, because both branches resize to offset before they append the
    // pixels.
    Put32(&out, offset + static_cast<uint32_t>(fixture.pixels.size()));
    Put32(&out, 0);
    Put32(&out, offset);
    Put32(&out, headerSize);
    if (core) {
        // Put16 keeps 16 bits, so a height of -2 would be stored as 0xFFFE in this header.
        Put16(&out, static_cast<uint32_t>(fixture.width));
        Put16(&out, static_cast<uint32_t>(fixture.height));
        Put16(&out, 1);
        Put16(&out, static_cast<uint32_t>(fixture.bitCount));
        for (uint32_t entry : fixture.table)
            for (int shift : {0, 8, 16}) out.push_back(static_cast<uint8_t>(entry >> shift));
        // Puts the pixels exactly where the header says: a larger offset is filled with zeros, a
        // smaller one cuts the end of what was written.
        out.resize(offset, 0);
        out.insert(out.end(), fixture.pixels.begin(), fixture.pixels.end());
        return out;
    }
    Put32(&out, static_cast<uint32_t>(fixture.width));
    // A negative height survives the cast as two's complement, -2 as 0xFFFFFFFE, which marks
    // top-down rows.
    Put32(&out, static_cast<uint32_t>(fixture.height));
    Put16(&out, 1);
    Put16(&out, static_cast<uint32_t>(fixture.bitCount));
    Put32(&out, fixture.compression);
    // Counts the bytes as stored, so RLE data gives its packed size and not width times height.
    Put32(&out, static_cast<uint32_t>(fixture.pixels.size()));
    Put32(&out, 2835);
    Put32(&out, 2835);
    // Above 8 bits the table may hold the three masks, which are not colours, so the count stays
    // 0.
    Put32(&out, fixture.bitCount <= 8 ? static_cast<uint32_t>(fixture.table.size()) : 0);
    Put32(&out, 0);
    // The fields so far fill 14 + 40 bytes. A longer header gets zeros here, and this has to
    // happen before the table, which follows the whole header.
    out.resize(14 + headerSize, 0);
    // Little-endian order turns 0x00RRGGBB into blue, green, red, zero, and leaves masks as plain
    // 32-bit values.
    for (uint32_t entry : fixture.table) Put32(&out, entry);
    out.resize(offset, 0);
    out.insert(out.end(), fixture.pixels.begin(), fixture.pixels.end());
    return out;
}

Bytes PackBmpRows(int width, int height, int bitCount, bool topDown, const std::function<uint32_t(int, int)>& value) {
    // Rounds the bits up to whole 32-bit words: width 3 at 24 bits is (72 + 31) / 32 = 3 words, so
    // 12 bytes for 9 used.
    size_t rowBytes = (static_cast<size_t>(width) * bitCount + 31) / 32 * 4;
    // The 1-bit and 4-bit cases OR into the row, so it must start as zeros. Height must be
    // positive here; the direction comes from topDown, not from a sign.
    Bytes out(rowBytes * height, 0);
    for (int r = 0; r < height; ++r) {
        // Bottom-up files store the last image row first: with height 2, stored row 0 holds y = 1.
        int y = topDown ? r : height - 1 - r;
        uint8_t* row = out.data() + r * rowBytes;
        for (int x = 0; x < width; ++x) {
            uint32_t v = value(x, y);
            switch (bitCount) {
                // The leftmost pixel takes the highest bit, so x = 9 lands in byte 1, bit 6.
                case 1: row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8)); break;
                // An even x takes the high half of the byte, an odd x the low half.
                case 4: row[x / 2] |= static_cast<uint8_t>((v & 0xF) << (x % 2 ? 0 : 4)); break;
                case 8: row[x] = static_cast<uint8_t>(v); break;
                case 16:
                    row[2 * x] = static_cast<uint8_t>(v);
                    row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
                    break;
                case 24:
                    row[3 * x] = static_cast<uint8_t>(v);
                    row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
                    row[3 * x + 2] = static_cast<uint8_t>(v >> 16);
                    break;
                // Meant for 32 bits: four bytes are written per pixel, in the byte order of the
                // machine.
                default: memcpy(row + 4 * x, &v, 4); break;
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------- TGA

Bytes MakeTga(const TgaFixture& fixture) {
    Bytes out;
    // The length has one byte, so an id of up to 255 bytes is described correctly.
    out.push_back(static_cast<uint8_t>(fixture.id.size()));
    out.push_back(static_cast<uint8_t>(fixture.colorMapType));
    out.push_back(static_cast<uint8_t>(fixture.type));
    Put16(&out, static_cast<uint32_t>(fixture.mapFirst));
    // The map fields come from the fixture and are not derived from colorMap; a well-formed file
    // needs both to agree.
    Put16(&out, static_cast<uint32_t>(fixture.mapLength));
    out.push_back(static_cast<uint8_t>(fixture.mapEntryBits));
    Put16(&out, static_cast<uint32_t>(fixture.xOrigin));
    Put16(&out, static_cast<uint32_t>(fixture.yOrigin));
    Put16(&out, static_cast<uint32_t>(fixture.width));
    Put16(&out, static_cast<uint32_t>(fixture.height));
    out.push_back(static_cast<uint8_t>(fixture.pixelBits));
    out.push_back(static_cast<uint8_t>(fixture.descriptor));
    // The order is fixed by the format: a reader finds the map by skipping the id, and the pixels
    // by skipping the map.
    out.insert(out.end(), fixture.id.begin(), fixture.id.end());
    out.insert(out.end(), fixture.colorMap.begin(), fixture.colorMap.end());
    out.insert(out.end(), fixture.data.begin(), fixture.data.end());
    if (fixture.footer) {
        // Two zero offsets say that there is no extension area and no developer directory. With
        // the 18 signature bytes the footer has 26 bytes.
        Put32(&out, 0);
        Put32(&out, 0);
        const char signature[] = "TRUEVISION-XFILE.";
        out.insert(out.end(), signature, signature + 18);  // with its terminating zero
    }
    return out;
}

Bytes EncodeTgaRle(const Bytes& values, int valueBytes) {
    Bytes out;
    // The division drops an incomplete value at the end.
    size_t count = values.size() / valueBytes;
    auto same = [&](size_t a, size_t b) {
        return memcmp(values.data() + a * valueBytes, values.data() + b * valueBytes, valueBytes) == 0;
    };
    size_t i = 0;
    while (i < count) {
        // A run stops at 128 because the packet header has seven bits for the count minus one. 130
        // equal values become runs of 128 and 2.
        size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) ++run;
        if (run >= 2) {
            // The top bit marks a run packet: three equal values give 0x82, followed by the value
            // once.
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), values.begin() + i * valueBytes, values.begin() + (i + 1) * valueBytes);
            i += run;
            continue;
        }
        // The first value is known to differ from its successor, or the run above would have taken
        // it. The literal then grows until the next value starts a pair: for A B C C it stops
        // after B, leaving C C to a run packet.
        size_t literal = 1;
        while (i + literal < count && literal < 128 && !(i + literal + 1 < count && same(i + literal, i + literal + 1)))
            ++literal;
        // The top bit stays clear for a literal: two values give 0x01, followed by both.
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), values.begin() + i * valueBytes, values.begin() + (i + literal) * valueBytes);
        i += literal;
    }
    return out;
}

// ---------------------------------------------------------------- DDS

uint32_t FourCCCode(const char* text) {
    // The first character is the lowest byte, so "DXT1" gives 0x31545844 and reads as text again
    // when stored little-endian. The inner casts stop a negative char from spreading its sign;
    // text needs four characters.
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

Bytes MakeDds(const DdsFixture& fixture) {
    Bytes out = {'D', 'D', 'S', ' '};
    // Fields that are not set below, such as the reserved ones, stay zero.
    Bytes d(124, 0);
    // Stores a little-endian value at an offset counted from the end of the four magic bytes, so
    // offset 12 is byte 16 of the file.
    auto set = [&d](int offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) d[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    set(0, 124);
    set(4, fixture.flags);
    set(8, static_cast<uint32_t>(fixture.height));
    set(12, static_cast<uint32_t>(fixture.width));
    set(16, fixture.pitch);
    set(24, fixture.mipCount);
    set(72, 32);
    set(76, fixture.pixelFlags);
    set(80, fixture.fourCC);
    set(84, fixture.bitCount);
    // The four masks go to offsets 88, 92, 96 and 100.
    for (int i = 0; i < 4; ++i) set(88 + 4 * i, fixture.masks[i]);
    set(104, fixture.caps);
    out.insert(out.end(), d.begin(), d.end());
    out.insert(out.end(), fixture.data.begin(), fixture.data.end());
    return out;
}

Bytes DxtColourBlock(uint16_t c0, uint16_t c1, const std::array<int, 16>& indices) {
    Bytes out;
    Put16(&out, c0);
    Put16(&out, c1);
    uint32_t bits = 0;
    // Pixel 0 has the lowest two bits, so a row takes one byte: indices 0, 1, 2, 3 give 0xE4.
    for (int i = 0; i < 16; ++i) bits |= static_cast<uint32_t>(indices[i] & 3) << (2 * i);
    Put32(&out, bits);
    return out;
}

Bytes DxtInterpolatedAlphaBlock(uint8_t a0, uint8_t a1, const std::array<int, 16>& indices) {
    Bytes out = {a0, a1};
    // Sixteen 3-bit indices need 48 bits, more than a 32-bit value holds; the six low bytes are
    // then stored, lowest first.
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(indices[i] & 7) << (3 * i);
    for (int i = 0; i < 6; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    return out;
}

Bytes DxtExplicitAlphaBlock(const std::array<int, 16>& alphas) {
    Bytes out(8, 0);
    // The even pixel takes the low half of the byte: alphas 15 and 8 give 0x8F.
    for (int i = 0; i < 16; ++i) out[i / 2] |= static_cast<uint8_t>((alphas[i] & 0xF) << (4 * (i & 1)));
    return out;
}

// ---------------------------------------------------------------- BGRA

Bytes MakeBgra(int width, int height, int channelBits, const std::vector<uint16_t>& channels) {
    Bytes out = {'B', 'G', 'R', 'A'};
    // Four bytes, one per channel, hold the width in bits. Any channelBits other than 16 is
    // written as 8.
    Put32(&out, channelBits == 16 ? 0x10101010u : 0x08080808u);
    Put32(&out, static_cast<uint32_t>(width));
    Put32(&out, static_cast<uint32_t>(height));
    for (uint16_t v : channels) {
        if (channelBits == 16)
            Put16(&out, v);
        else
            out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// ---------------------------------------------------------------- PNG

namespace {
void AppendPngData(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the vector given to png_set_write_fn, so the file grows there piece by piece.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Passed because libpng would otherwise use its default flush, which treats the io pointer as a
// FILE.
void FlushNothing(png_structp) {}
}  // namespace

Bytes MakePng(const PngFixture& fixture) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so an empty result tells the caller that
    // writing failed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, AppendPngData, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(fixture.width), static_cast<png_uint_32>(fixture.height),
                 fixture.bitDepth, fixture.colourType, fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const auto& c : fixture.palette) palette.push_back(png_color{c[0], c[1], c[2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_color_16 key{};
    // The palette alphas win over greyKey. A key of 0 is a real one, black, which is why -1 stands
    // for none.
    if (!fixture.paletteAlpha.empty()) {
        png_set_tRNS(png, info, fixture.paletteAlpha.data(), static_cast<int>(fixture.paletteAlpha.size()), nullptr);
    } else if (fixture.greyKey >= 0) {
        key.gray = static_cast<png_uint_16>(fixture.greyKey);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    // Writes the header chunks, so the palette and the transparency have to be set before this
    // call.
    png_write_info(png, info);
    // The row size is derived from the data, so rows must hold exactly height rows of equal
    // length, and height must not be 0.
    size_t rowBytes = fixture.rows.size() / fixture.height;
    std::vector<png_bytep> rows;
    for (int y = 0; y < fixture.height; ++y) rows.push_back(const_cast<png_bytep>(fixture.rows.data() + y * rowBytes));
    // Takes the whole image at once, so libpng makes the Adam7 passes itself when interlacing is
    // on.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---------------------------------------------------------------- JPEG

Bytes MakeJpeg(int width, int height, int components, const Bytes& pixels, int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr error;
    // Comes before jpeg_create_compress, which may already report an error through it.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates the memory and enlarges it as needed. Both
    // variables are valid after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // Derives its settings from in_color_space, so that must be set first, and it resets the
    // quality, so jpeg_set_quality has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    // The buffer came from libjpeg's malloc and is not freed by jpeg_destroy_compress; the bytes
    // are copied out first.
    free(buffer);
    return out;
}

bool WriteBytesToFile(const std::string& path, const Bytes& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write, and because it can
    // still fail while flushing buffered data.
    return fclose(file) == 0 && ok;
}

}  // namespace zb
