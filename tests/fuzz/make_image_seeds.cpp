// Writes the image fuzzer's seeds into the folder named on the command line:
// one small file of every reader's main variants, made by the image tests'
// fixture writers (so no binary is ever checked in).
#include <cstdio>
#include <string>

#include "tests/image/image_fixtures.h"

namespace zb {

namespace {
// With x up to 4 and y up to 2 no channel overflows its byte: red reaches 170, green 145 and blue
// 98. Pixel (1, 1) is 50, 75, 40, which packs to 0x324B28.
uint32_t Colour(int x, int y) {
    return static_cast<uint32_t>((x * 40 + 10) << 16 | (y * 70 + 5) << 8 | (x * 9 + y * 31));
}

std::vector<std::pair<std::string, Bytes>> Seeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto bmp = [&](const char* name, int bits, uint32_t compression, int height, std::vector<uint32_t> table) {
        BmpFixture fixture;
        fixture.width = 5;
        fixture.height = height;
        fixture.bitCount = bits;
        fixture.compression = compression;
        fixture.table = std::move(table);
        // A negative height marks a BMP stored top row first. The header keeps the sign, while the
        // packer takes the positive row count and the direction as a separate flag.
        fixture.pixels = PackBmpRows(5, height < 0 ? -height : height, bits, height < 0, [bits](int x, int y) {
            return bits <= 8 ? static_cast<uint32_t>(x + y) : Colour(x, y);
        });
        seeds.push_back({name, MakeBmp(fixture)});
    };
    // Both tables are full size for their depth, so the indices x + y, which reach 6, stay inside
    // them.
    std::vector<uint32_t> sixteen(16, 0x123456), all(256, 0x654321);
    bmp("bmp1.bmp", 1, 0, 3, {0, 0xFFFFFF});
    bmp("bmp4.bmp", 4, 0, 3, sixteen);
    bmp("bmp8.bmp", 8, 0, -3, all);
    bmp("bmp16.bmp", 16, 0, 3, {});
    // Compression 3 means bit fields: the table then carries the red, green and blue masks instead
    // of palette colours.
    bmp("bmp16_565.bmp", 16, 3, 3, {0xF800, 0x7E0, 0x1F});
    bmp("bmp24.bmp", 24, 0, 3, {});
    bmp("bmp32_fields.bmp", 32, 3, -3, {0xFF, 0xFF00, 0xFF0000});
    BmpFixture rle;
    rle.width = 8;
    rle.height = 3;
    rle.bitCount = 8;
    rle.compression = 1;
    rle.table = all;
    // Two pixels of 7, a jump of 5 right and 1 row on, one pixel of 9 in column 7 (the last), end
    // of line, three literal pixels with a padding byte to keep the data even, end of bitmap.
    rle.pixels = {2, 7, 0, 2, 5, 1, 1, 9, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1};
    seeds.push_back({"rle8.bmp", MakeBmp(rle)});
    rle.bitCount = 4;
    rle.compression = 2;
    rle.table = sixteen;
    // Five pixels alternate 1 and 2, then the literals 3, 4, 5 fill the 8 columns. They take two
    // bytes, so no padding follows. The next row has two pixels of 7 and a jump of 1 before the
    // end.
    rle.pixels = {5, 0x12, 0, 3, 0x34, 0x50, 0, 0, 2, 0x77, 0, 2, 1, 0, 0, 1};
    seeds.push_back({"rle4.bmp", MakeBmp(rle)});
    // Rows run to the padded width and past it, as ImageMagick writes them, behind a 124-byte header.
    rle.width = 5;
    rle.height = 2;
    rle.bitCount = 8;
    rle.compression = 1;
    rle.table = all;
    rle.headerSize = 124;
    // The second row ends at column 9, and the jump of 9 right and 1 row on then lands at column
    // 18 of row 2, outside the 5 x 2 picture on both axes.
    rle.pixels = {8, 3, 0, 0, 9, 4, 0, 2, 9, 1, 0, 1};
    seeds.push_back({"rle8_clipped_v5.bmp", MakeBmp(rle)});

    // Types 1 and 2 are plain colour-mapped and true-colour data, 9 and 10 their run-length forms.
    // Descriptor 0x30 sets both origin bits, so the picture starts at the top right instead of the
    // bottom left.
    for (int type : {1, 2, 9, 10}) {
        for (int descriptor : {0x00, 0x30}) {
            TgaFixture fixture;
            fixture.type = type;
            fixture.width = 3;
            fixture.height = 2;
            fixture.descriptor = descriptor;
            fixture.footer = descriptor != 0;
            Bytes values;
            if (type == 1 || type == 9) {
                fixture.colorMapType = 1;
                fixture.pixelBits = 8;
                fixture.mapLength = 4;
                fixture.mapEntryBits = 24;
                fixture.colorMap = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
                values = {0, 1, 2, 2, 3, 3};
            } else {
                fixture.pixelBits = 32;
                for (int i = 0; i < 6; ++i) values.insert(values.end(), {static_cast<uint8_t>(i), 2, 3, 0x80});
            }
            // Runs count whole pixels, so the unit is one byte for map indices and four for 32-bit
            // colours.
            fixture.data = type >= 9 ? EncodeTgaRle(values, type == 9 ? 1 : 4) : values;
            seeds.push_back(
                {"tga" + std::to_string(type) + "_" + std::to_string(descriptor) + ".tga", MakeTga(fixture)});
        }
    }

    DdsFixture dds;
    dds.width = 8;
    dds.height = 8;
    dds.flags = 0x21007;
    dds.caps = 0x401008;
    dds.mipCount = 4;
    dds.fourCC = FourCCCode("DXT1");
    // Seven blocks cover the four levels: 8 x 8 takes four, and 4 x 4, 2 x 2 and 1 x 1 take one
    // each.
    for (int i = 0; i < 7; ++i) {
        // The first colour stays above the second even at the last shift (0x3E0 against 0x1F),
        // which selects the four-colour form of DXT1.
        Bytes block = DxtColourBlock(static_cast<uint16_t>(0xF800 >> i), 0x001F, {0, 1, 2, 3, 3, 2, 1, 0});
        dds.data.insert(dds.data.end(), block.begin(), block.end());
    }
    seeds.push_back({"dxt1.dds", MakeDds(dds)});
    dds.fourCC = FourCCCode("DXT5");
    dds.mipCount = 1;
    // A DXT5 block is 8 bytes of alpha followed by 8 of colour, so the order of these appends
    // matters. Alpha ends of 255 and 0 select the form with eight interpolated levels.
    dds.data = DxtInterpolatedAlphaBlock(255, 0, {0, 1, 2, 3, 4, 5, 6, 7});
    Bytes colour = DxtColourBlock(0x001F, 0xF800, {0, 1, 2, 3});
    dds.data.insert(dds.data.end(), colour.begin(), colour.end());
    dds.width = dds.height = 4;
    seeds.push_back({"dxt5.dds", MakeDds(dds)});
    DdsFixture masks;
    masks.pixelFlags = 0x41;
    masks.bitCount = 16;
    masks.masks[0] = 0xF00;
    masks.masks[1] = 0xF0;
    masks.masks[2] = 0xF;
    masks.masks[3] = 0xF000;
    masks.data.assign(32, 0x5A);
    seeds.push_back({"masks.dds", MakeDds(masks)});
    DdsFixture code;
    // Here the four-character field holds a Direct3D format number instead of letters.
    code.fourCC = 35;
    code.data.assign(64, 0xA5);
    seeds.push_back({"a2r10g10b10.dds", MakeDds(code)});
    // Sides that are not multiples of 4, with mip levels: whole blocks per level.
    DdsFixture odd;
    odd.width = 6;
    odd.height = 5;
    odd.flags = 0x21007;
    odd.caps = 0x401008;
    odd.mipCount = 3;
    odd.fourCC = FourCCCode("DXT1");
    // Level 6 x 5 needs 2 x 2 blocks, and 3 x 2 and 1 x 1 need one each: six in all. The first
    // colour is below 0xFFFF each time, so index 3 means transparent.
    for (int i = 0; i < 6; ++i) {
        Bytes block = DxtColourBlock(static_cast<uint16_t>(0x1111 * i), 0xFFFF, {0, 1, 2, 3});
        odd.data.insert(odd.data.end(), block.begin(), block.end());
    }
    seeds.push_back({"dxt1_6x5.dds", MakeDds(odd)});

    seeds.push_back({"bgra8.bgra", MakeBgra(2, 2, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})});
    seeds.push_back({"bgra16.bgra", MakeBgra(1, 2, 16, {0x1234, 0x5678, 0x9ABC, 0xDEF0, 1, 2, 3, 4})});

    auto png = [&](const char* name, int colourType, int bitDepth, Bytes rows, auto edit) {
        PngFixture fixture;
        fixture.width = 4;
        fixture.height = 2;
        fixture.colourType = colourType;
        fixture.bitDepth = bitDepth;
        fixture.rows = std::move(rows);
        // The edit runs after the common fields are set and before encoding, so it can override
        // them.
        edit(fixture);
        seeds.push_back({name, MakePng(fixture)});
    };
    auto none = [](PngFixture&) {};
    Bytes rgb(24);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 11);
    png("rgb.png", 2, 8, rgb, none);
    png("rgba.png", 6, 8, Bytes(32, 0x7F), none);
    png("grey.png", 0, 8, Bytes{0, 50, 100, 150, 200, 250, 25, 75}, none);
    png("grey_trns.png", 0, 8, Bytes{0, 50, 100, 150, 200, 250, 25, 75}, [](PngFixture& s) { s.greyKey = 50; });
    png("palette.png", 3, 4, Bytes{0x01, 0x23, 0x32, 0x10}, [](PngFixture& s) {
        s.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
        // The alpha list is shorter than the palette; PNG treats the entries without one, here 2
        // and 3, as opaque.
        s.paletteAlpha = {0, 128};
    });
    png("interlaced.png", 2, 8, rgb, [](PngFixture& s) { s.interlaced = true; });

    Bytes grey(16 * 16), colourPixels(16 * 16 * 3);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < colourPixels.size(); ++i) colourPixels[i] = static_cast<uint8_t>(i * 5);
    seeds.push_back({"grey.jpg", MakeJpeg(16, 16, 1, grey, 50)});
    seeds.push_back({"colour.jpg", MakeJpeg(16, 16, 3, colourPixels, 50)});
    return seeds;
}
}  // namespace

}  // namespace zb

using namespace zb;

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_image_seeds FOLDER\n");
        return 2;
    }
    for (const auto& [name, bytes] : Seeds()) {
        // An empty result counts as a failure too, so a fixture writer that produced nothing stops
        // the run. Files written before that stay in the folder.
        if (bytes.empty() || !WriteBytesToFile(std::string(argv[1]) + "/" + name, bytes)) {
            fprintf(stderr, "make_image_seeds: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
