// Drawing on the software device, pixel for pixel against hand-computed
// expectations: one-to-one blits of every texture format, the alpha test, the
// blend operations the library's blend modes use and texture-stage set-ups.
// Coverage, sampling and the fast paths have test files of their own.
#include <cstring>
#include <vector>

#include "platform/codec/dxt_block.h"
#include "tests/render/draw_test_fixture.h"

namespace zb {
using namespace codec;

namespace {

// ---------------------------------------------------------------- one-to-one blits of every format
struct FormatCase {
    const char* name;
    D3DFORMAT format;
    uint32_t raw[4];       // texel (x, y) of the 8 x 8 texture is raw[(x + 2 y) % 4]
    uint32_t expected[4];  // what each reads as
};

// Formats without alpha must read as opaque: 0x4210 gives 0xFF848484 as X1R5G5B5 but 0x00848484 as
// A1R5G5B5, where the top bit is the alpha.
const FormatCase kFormatCases[] = {
    // 5 bits v widen to v << 3 | v >> 2 (16 -> 0x84), 6 bits to v << 2 | v >> 4 (32 -> 0x82).
    {"R5G6B5", D3DFMT_R5G6B5, {0xF800, 0x07E0, 0x001F, 0x8410}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848284}},
    {"X1R5G5B5", D3DFMT_X1R5G5B5, {0x7C00, 0x03E0, 0x001F, 0x4210}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848484}},
    {"A1R5G5B5", D3DFMT_A1R5G5B5, {0xFC00, 0x03E0, 0x801F, 0x4210}, {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00848484}},
    // 4 bits v widen to v * 17.
    {"A4R4G4B4", D3DFMT_A4R4G4B4, {0xF800, 0x10F0, 0x7ABC, 0x0000}, {0xFF880000, 0x1100FF00, 0x77AABBCC, 0x00000000}},
    // The spare byte of X8R8G8B8 is not alpha.
    {"X8R8G8B8",
     D3DFMT_X8R8G8B8,
     {0x00123456, 0x80FEDCBA, 0xFF000000, 0x7F010203},
     {0xFF123456, 0xFFFEDCBA, 0xFF000000, 0xFF010203}},
    {"A8R8G8B8",
     D3DFMT_A8R8G8B8,
     {0x00123456, 0x80FEDCBA, 0xFF000000, 0x7F010203},
     {0x00123456, 0x80FEDCBA, 0xFF000000, 0x7F010203}},
};

TEST_F(DrawTest, OneToOneBlitsReproduceEveryTextureFormat) {
    for (const FormatCase& c : kFormatCases) {
        SCOPED_TRACE(c.name);
        bool wide = c.format == D3DFMT_A8R8G8B8 || c.format == D3DFMT_X8R8G8B8;
        std::vector<uint8_t> raw(8 * 8 * (wide ? 4 : 2));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // One step right moves the index by 1 and one step down by 2, so a copy that is
                // off by a single column or row shows.
                uint32_t value = c.raw[(x + 2 * y) % 4];
                // The copy takes the low bytes of the value, which come first in little-endian
                // memory, so a 16-bit texel is the lower half of its table entry.
                std::memcpy(&raw[(y * 8 + x) * (wide ? 4 : 2)], &value, wide ? 4 : 2);
            }
        IDirect3DTexture9* texture = MakeTexture(c.format, 8, 8, raw.data());
        // Both filters must give the same pixels: in a one-to-one copy each sample falls on a
        // texel centre, where linear filtering has no neighbour to mix in.
        for (uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
            WithAndWithoutFastPaths([&] {
                // The target has to keep alpha, since texels are written with the alpha they read
                // as, even 0. It is filled again for each run, so a pixel that was not drawn shows
                // the background and not the previous run's result.
                IDirect3DSurface9* target = ArgbTarget();
                SetTextureCopyStates(texture, filter);
                DrawSprite(3, 2, 8, 8);
                std::vector<uint32_t> pixels = ReadPixels(target);
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 32; ++x) {
                        bool inside = x >= 3 && x < 11 && y >= 2 && y < 10;
                        // Subtracting the sprite's corner (3, 2) turns a pixel into its texel:
                        // pixel (5, 4) is texel (2, 2) and takes expected[(2 + 4) % 4], which is
                        // entry 2. Every other pixel of the target must still be background, so a
                        // sprite one column too wide fails as well.
                        uint32_t want = inside ? c.expected[(x - 3 + 2 * (y - 2)) % 4] : kBackground;
                        // ASSERT leaves the lambda at the first wrong pixel, which keeps one
                        // misplaced sprite from reporting hundreds of them.
                        ASSERT_EQ(PixelAt(pixels, 32, x, y), want) << "at " << x << ", " << y << " filter " << filter;
                    }
            });
        }
    }
}

TEST_F(DrawTest, OneToOneBlitsDecodeDxtBlocks) {
    // Four blocks of one content; a texel shows what the shared block decoder gives for its place in the block
    // (its values are tested with the image operations), whichever of the drawing paths copies it.
    // Colour end points red (0xF800) and blue (0x001F); indices 0, 1, 2, 3 along every row (0xE4).
    const uint8_t colour[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    // First end point not above the second: three colours and transparent black.
    const uint8_t punchThrough[8] = {0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4};
    // Explicit alpha: texel i of the block has alpha nibble i.
    const uint8_t explicitAlpha[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
    // Interpolated alpha: end points 255 and 0, texel i takes index i % 8 (3 bits each).
    const uint8_t interpolatedAlpha[8] = {0xFF, 0x00, 0x88, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};

    struct DxtCase {
        const char* name;
        D3DFORMAT format;
        DxtFormat dxt;
        // Both block pointers refer to 8-byte arrays; the loop that builds the texture reads
        // exactly 8 bytes from each.
        const uint8_t* alphaBlock;  // null for DXT1
        const uint8_t* colourBlock;
    };
    const DxtCase cases[] = {
        {"DXT1", D3DFMT_DXT1, DXT_FORMAT_DXT1, nullptr, colour},
        {"DXT1 one-bit alpha", D3DFMT_DXT1, DXT_FORMAT_DXT1, nullptr, punchThrough},
        {"DXT2", D3DFMT_DXT2, DXT_FORMAT_DXT2, explicitAlpha, colour},
        {"DXT3", D3DFMT_DXT3, DXT_FORMAT_DXT3, explicitAlpha, colour},
        {"DXT4", D3DFMT_DXT4, DXT_FORMAT_DXT4, interpolatedAlpha, colour},
        {"DXT5", D3DFMT_DXT5, DXT_FORMAT_DXT5, interpolatedAlpha, colour},
    };
    for (const DxtCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> raw;
        // An 8 x 8 texture is 2 x 2 blocks of 4 x 4 texels. The alpha half comes before the colour
        // half in each block, so a block takes 8 bytes as DXT1 and 16 in the other formats, 32 or
        // 64 bytes for the texture.
        for (int block = 0; block < 4; ++block) {
            if (c.alphaBlock) raw.insert(raw.end(), c.alphaBlock, c.alphaBlock + 8);
            raw.insert(raw.end(), c.colourBlock, c.colourBlock + 8);
        }
        uint32_t decoded[16];
        // Decoding the first block is enough, as all four hold the same bytes. The 16 results are
        // in row order.
        DecodeDxtBlock(c.dxt, raw.data(), decoded);
        IDirect3DTexture9* texture = MakeTexture(c.format, 8, 8, raw.data());
        WithAndWithoutFastPaths([&] {
            IDirect3DSurface9* target = ArgbTarget();
            SetTextureCopyStates(texture);
            // The corner (5, 6) is not a multiple of 4 in either direction, so taking the place in
            // the block from the pixel instead of the texel would give wrong colours.
            DrawSprite(5, 6, 8, 8);
            std::vector<uint32_t> pixels = ReadPixels(target);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    // Texel (6, 5) lies at column 2, row 1 of its block, which is decoded[6].
                    uint32_t want = decoded[(y % 4) * 4 + x % 4];
                    ASSERT_EQ(PixelAt(pixels, 32, 5 + x, 6 + y), want) << "texel " << x << ", " << y;
                }
            // The sprite covers columns 5 to 12 and rows 6 to 13; these two pixels lie just
            // outside its first and last columns.
            EXPECT_EQ(PixelAt(pixels, 32, 4, 6), kBackground);
            EXPECT_EQ(PixelAt(pixels, 32, 13, 13), kBackground);
        });
    }
}

// ---------------------------------------------------------------- alpha test
TEST_F(DrawTest, AlphaTestAtReferenceSixteenKeepsOnlyHigherAlphas) {
    struct Case {
        const char* name;
        D3DFORMAT format;
        uint32_t raw[6];
        bool drawn[6];
    };
    // Every texel is pure red and differs only in alpha, so a pixel's colour tells whether it
    // passed. GREATER is strict: in the first case alpha 0x10 equals the reference and is
    // rejected, while 0x11 passes.
    const Case cases[] = {
        {"A8R8G8B8",
         D3DFMT_A8R8G8B8,
         {0x00FF0000, 0x0FFF0000, 0x10FF0000, 0x11FF0000, 0x80FF0000, 0xFFFF0000},
         {false, false, false, true, true, true}},
        // One-bit alpha: 0 or 255.
        {"A1R5G5B5",
         D3DFMT_A1R5G5B5,
         {0x7C00, 0xFC00, 0x7C00, 0xFC00, 0x7C00, 0xFC00},
         {false, true, false, true, false, true}},
        // Four-bit alpha 1 reads as 17, just above the reference.
        {"A4R4G4B4",
         D3DFMT_A4R4G4B4,
         {0x0F00, 0x1F00, 0x0F00, 0x1F00, 0xFF00, 0x0F00},
         {false, true, false, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool wide = c.format == D3DFMT_A8R8G8B8;
        std::vector<uint8_t> raw(8 * 8 * (wide ? 4 : 2));
        // All rows are alike. The six values fill columns 0 to 5, and columns 6 and 7 repeat
        // values 0 and 1.
        for (int i = 0; i < 64; ++i) std::memcpy(&raw[i * (wide ? 4 : 2)], &c.raw[(i % 8) % 6], wide ? 4 : 2);
        IDirect3DTexture9* texture = MakeTexture(c.format, 8, 8, raw.data());
        WithAndWithoutFastPaths([&] {
            // Blue marks the pixels the test rejects. Clearing inside the lambda removes the red
            // that the previous run left.
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
            SetTextureCopyStates(texture);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
            device->SetRenderState(D3DRS_ALPHAREF, 16);
            device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
            DrawSprite(10, 10, 8, 8);
            std::vector<uint32_t> pixels = ReadBackBuffer();
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    // This is the same column mapping as in the texture: column 7 expects what
                    // value 1 does.
                    bool drawn = x < 6 ? c.drawn[x] : c.drawn[x - 6];
                    ASSERT_EQ(PixelAt(pixels, backWidth, 10 + x, 10 + y), drawn ? 0xFFFF0000u : 0xFF0000FFu)
                        << "texel " << x << ", " << y;
                }
        });
    }
}

// ---------------------------------------------------------------- blending
TEST_F(DrawTest, BlendOperationsOfEveryBlendModeOnKnownColours) {
    // Source 0x80C04020 (alpha 128) over destination 0xFF3060A0; each channel is
    // (s * sf +/- d * df + 127) / 255, clamped, rounded once. Row 1 by hand, red:
    // (192 * 128 + 48 * 127 + 127) / 255 = 30799 / 255 = 120 -> 0x78.
    struct Row {
        const char* modes;
        uint32_t src, dst, op, expected;
    };
    // The other rows follow the same formula. Adding, the alpha is (128 * 128 + 255 * 255 + 127) /
    // 255 = 319, clamped to 255. In the reversed subtraction red is 48 * 255 - 192 * 128, below
    // zero, so 0. INVDESTCOLOR also applies to alpha: the destination's 255 makes the factor 0,
    // and the result starts with 0x00. The minimum and maximum are taken channel by channel, alpha
    // included.
    const Row rows[] = {
        {"1 alpha, 10 reverse-alpha, 0/6 with alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD,
         0xBF785060},
        {"2 add, 5", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFF9080B0},
        {"3 subtract with the operation, 12", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0xBF004090},
        {"3 without the operation, 9 invert", D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x009C280C},
        {"4 multiply, 11", D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, 0x80241814},
        {"8 destination kept", D3DBLEND_ZERO, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFF3060A0},
        {"subtract", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0x00300000},
        {"minimum", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, 0x80304020},
        {"maximum", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, 0xFFC060A0},
        {"both colours", D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, 0xFF483028},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.modes);
        WithAndWithoutFastPaths([&] {
            IDirect3DSurface9* target = UseRenderTarget(16, 16, D3DFMT_A8R8G8B8);
            // The destination is an operand of the formula, so each run has to start from the same
            // colour; otherwise the second would blend over the first one's result.
            device->ColorFill(target, nullptr, 0xFF3060A0);
            SetColourStates();
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            device->SetRenderState(D3DRS_SRCBLEND, row.src);
            device->SetRenderState(D3DRS_DESTBLEND, row.dst);
            device->SetRenderState(D3DRS_BLENDOP, row.op);
            // The last two coordinates are the right and bottom edges and are not drawn
            // themselves: columns and rows 2 to 9 are filled. The checks take both end corners and
            // the first pixel past them, which must keep the destination colour.
            DrawRectangle(2, 2, 10, 10, 0x80C04020);
            std::vector<uint32_t> pixels = ReadPixels(target);
            EXPECT_EQ(PixelAt(pixels, 16, 2, 2), row.expected);
            EXPECT_EQ(PixelAt(pixels, 16, 9, 9), row.expected);
            EXPECT_EQ(PixelAt(pixels, 16, 10, 10), 0xFF3060A0u);
        });
    }
}

TEST_F(DrawTest, WhiteInvertingFillUndoesItself) {
    // The library's subtraction without a blend operation: white in INVDESTCOLOR / ZERO inverts the target.
    IDirect3DSurface9* target = UseRenderTarget(16, 16, D3DFMT_X8R8G8B8);
    // The target's format has no alpha, so pixels read back with 0xFF there. In a format with
    // alpha this blend would turn an alpha of 255 into 0.
    device->ColorFill(target, nullptr, 0xFF3060A0);
    SetColourStates();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_INVDESTCOLOR);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    DrawRectangle(0, 0, 16, 16, 0xFFFFFFFF);
    // Red 0x30 is 48: (255 * (255 - 48) + 127) / 255 = 207, which is 0xCF. With a white source the
    // product is a multiple of 255, so rounding loses nothing and the second fill can restore the
    // colour exactly.
    EXPECT_EQ(PixelAt(ReadPixels(target), 16, 5, 5), 0xFFCF9F5Fu);
    // The states are still those of the first fill; now 255 - 207 gives 48 again.
    DrawRectangle(0, 0, 16, 16, 0xFFFFFFFF);
    EXPECT_EQ(PixelAt(ReadPixels(target), 16, 5, 5), 0xFF3060A0u);
}

TEST_F(DrawTest, SpriteAlphaBlendRoundsLikeTheBlendFormula) {
    // Texel alphas 0, 64, 128, 255 over a grey 0xFF808080 target; colour red.
    std::vector<uint32_t> texels(8 * 8);
    const uint32_t alphas[4] = {0, 64, 128, 255};
    // The width is a multiple of 4, so each alpha fills whole columns, 0 and 4 for the first, and
    // any row can be checked.
    for (int i = 0; i < 64; ++i) texels[i] = alphas[i % 4] << 24 | 0xFF0000;
    IDirect3DTexture9* texture = MakeArgbTexture(8, 8, texels);
    // red: (255 a + 128 (255 - a) + 127) / 255; green and blue: (128 (255 - a) + 127) / 255.
    const uint32_t expected[4] = {0xFF808080, 0xFFA06060, 0xFFC04040, 0xFFFF0000};
    WithAndWithoutFastPaths([&] {
        // The grey is half of the blend, so it is restored before each run. For alpha 64 over it,
        // red is (255 * 64 + 128 * 191 + 127) / 255 = 160 (0xA0) and green (128 * 191 + 127) / 255
        // = 96 (0x60).
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
        SetTextureCopyStates(texture);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        DrawSprite(4, 4, 8, 8);
        std::vector<uint32_t> pixels = ReadBackBuffer();
        for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelAt(pixels, backWidth, 4 + x, 7), expected[x % 4]) << "texel " << x;
    });
}

// ---------------------------------------------------------------- texture stages
TEST_F(DrawTest, TextureStageOperationsOfTheLibrarysSetUps) {
    struct StageCase {
        const char* name;
        bool textured;
        uint32_t texel, diffuse;
        // The colour and the alpha of stage 0 have an operation and two arguments each, so a row
        // can change one and leave the other alone.
        uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
        bool secondStage;  // stage 1: BLENDCURRENTALPHA of CURRENT and TFACTOR, alpha CURRENT
        uint32_t expected;
    };
    // D3DTA_COMPLEMENT is a flag added to an argument and turns each channel v into 255 - v:
    // texture red 0x80 becomes 0x7F and green 0x40 becomes 0xBF. It stands only in the colour
    // argument, so the alpha in those rows comes through unchanged.
    const StageCase cases[] = {
        // (0x80 * 0xFF + 127) / 255 = 0x80, (0x40 * 0x80 + 127) / 255 = 0x20, (0x20 * 0x40 + 127) / 255 = 0x08.
        {"modulate by the vertex colour", true, 0xFF804020, 0x80FF8040, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, false, 0x80802008},
        {"complement of the texture", true, 0xFF804020, 0xFFFFFFFF, D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT,
         D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, false, 0xFF7FBFDF},
        {"vertex colour over a texture", true, 0xFF804020, 0x40102030, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE,
         D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, false, 0x40102030},
        // Transparent parts of a multiplied graph count as white: (0 * 64 + 255 * 191 + 127) / 255 = 191.
        {"current blended to the factor by its alpha", true, 0x40000000, 0xFFFFFFFF, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
         D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, true, 0x40BFBFBF},
        // (0x20 * 64 + 255 * 191 + 127) / 255 = 199 (0xC7), likewise 0xCF and 0xD7.
        {"vertex colour blended to the factor", false, 0, 0x40204060, D3DTOP_BLENDDIFFUSEALPHA, D3DTA_DIFFUSE,
         D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, false, 0x40C7CFD7},
        {"complement of the vertex colour", false, 0, 0x80102030, D3DTOP_SELECTARG1, D3DTA_DIFFUSE | D3DTA_COMPLEMENT,
         D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_CURRENT, false, 0x80EFDFCF},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A null texture marks the rows drawn with the vertex colour alone; it picks both the
        // basic states and the shape drawn below. One texture serves all runs of a row.
        IDirect3DTexture9* texture = nullptr;
        if (c.textured) texture = MakeArgbTexture(8, 8, std::vector<uint32_t>(64, c.texel));
        WithAndWithoutFastPaths([&] {
            IDirect3DSurface9* target = ArgbTarget();
            if (texture)
                SetTextureCopyStates(texture);
            else
                SetColourStates();
            // The white factor is what the blending rows fade to; rows that do not name
            // D3DTA_TFACTOR are unaffected by it.
            device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
            // The row's operations replace those of the basic set-up, so they have to be set after
            // it.
            device->SetTextureStageState(0, D3DTSS_COLOROP, c.colorOp);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, c.colorArg1);
            device->SetTextureStageState(0, D3DTSS_COLORARG2, c.colorArg2);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, c.alphaOp);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, c.alphaArg1);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG2, c.alphaArg2);
            if (c.secondStage) {
                // This mixes by the alpha that stage 0 left: with 64, a quarter of the current
                // colour and three quarters of the factor. Black therefore becomes 191, and the
                // alpha itself is passed on.
                device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
                device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
                device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
                device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
                device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
                device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
                // Stages are worked through in order up to the first one with a disabled colour
                // operation, so this ends the chain after stage 1.
                device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
            }
            // The sprite is given by its corner and size, the rectangle by its edges. Both cover
            // columns and rows 4 to 11, so the same two corner pixels serve for either.
            if (texture)
                DrawSprite(4, 4, 8, 8, c.diffuse);
            else
                DrawRectangle(4, 4, 12, 12, c.diffuse);
            std::vector<uint32_t> pixels = ReadPixels(target);
            EXPECT_EQ(PixelAt(pixels, 32, 4, 4), c.expected);
            EXPECT_EQ(PixelAt(pixels, 32, 11, 11), c.expected);
            // Device states outlast the draw. Left on, stage 1 would also blend the rows after
            // this one that set up stage 0 alone.
            device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        });
    }
}

}  // namespace

}  // namespace zb
