// ConvertPixels: the one rectangle copy between any two pixel formats.
//
// The decisions run in a fixed order: palette remapping, direct colour to
// palette, palette copies, identical formats, key-to-alpha between formats that
// differ only in alpha, the direct conversions of common pairs (exact results
// of their own, one pixel at a time without branching on the format; R5G6B5 and
// X1R5G5B5 several pixels per machine word: their rows are in pixel_rows.cpp),
// and the general per-channel rule with its two dither modes for everything else.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "image/pixel_format.h"
#include "image/pixel_rows.h"

namespace zb {
using namespace codec;

namespace {
// Copies a rectangle of pixels from one layout to another, with optional mirroring, colour key,
// separate alpha and dithering. ConvertPixels first drops options that cannot apply together, then
// packs the buffers, geometry and key into a Job and hands it to the first loop that fits. The
// specialised loops handle whole classes of layout pairs; ConvertGeneral splits each pixel into
// channels, changes their widths by a plan made once per call and reassembles them. Results are 0
// on success, the largest index for a plain palette copy, and -1 for input that is refused.
const PixelLayout kNoLayout{};

// Each threshold from 0 to 15 occurs once, indexed by row and then column modulo 4. Dither scales
// them to the range of the dropped bits.
constexpr int kOrderedDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Reads exactly the pixel's bytes, low byte first. Loading 4 bytes for a 3-byte pixel would run
// past the end of a row's last pixel. The memcpy allows an unaligned address.
inline uint32_t ReadRaw(const uint8_t* p, int bytes) {
    switch (bytes) {
        case 1: return p[0];
        case 2: return static_cast<uint32_t>(p[0] | p[1] << 8);
        case 3: return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
        default: {
            uint32_t v;
            memcpy(&v, p, 4);
            return v;
        }
    }
}

// Writes no more than the pixel's own bytes, so the neighbour of a 3-byte pixel stays intact.
inline void WriteRaw(uint8_t* p, int bytes, uint32_t v) {
    switch (bytes) {
        case 1: p[0] = static_cast<uint8_t>(v); break;
        case 2:
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            break;
        case 3:
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            p[2] = static_cast<uint8_t>(v >> 16);
            break;
        default: memcpy(p, &v, 4); break;
    }
}

// Shifting a 32-bit value by 32 is undefined in C++, hence the separate case. LowBits(5) is 0x1F
// and LowBits(0) is 0.
uint32_t LowBits(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

// A channel's value: only the run of ones its width counts (a mask read from a file may hold
// a second, separate run, whose bits must not make the value wider than the channel).
inline uint32_t Field(uint32_t pixel, uint32_t mask, int shift, int width) {
    // The shift binds tighter than the final mask: 0xFFFF with mask 0xF800, shift 11 and width 5
    // gives 31.
    return (pixel & mask) >> shift & LowBits(width);
}

// Everything a conversion loop needs to know about one call.
struct Job {
    uint8_t* dest;
    int destPitch;
    const PixelLayout* dl;
    const uint8_t* source;
    int sourcePitch;
    const PixelLayout* sl;
    // Null unless the alpha image is really used; an alpha image that ConvertPixels decided to
    // ignore is not passed on.
    const uint8_t* alpha;
    int alphaPitch;
    const PixelLayout* al;
    int destX, destY;
    // Left and top apply to the source and to the alpha image alike; width and height are above
    // zero once a Job exists.
    int left, top, width, height;
    int mirror;
    // Key to alpha reads this as 0xRRGGBB, while skipping compares it with raw pixel values or
    // indices.
    uint32_t key;
};

// The offset is computed in ptrdiff_t, so large images do not overflow int on 64-bit builds and a
// negative pitch steps upwards.
inline const uint8_t* SourceRow(const Job& job, int i) {
    return job.source + static_cast<ptrdiff_t>(job.top + i) * job.sourcePitch +
           static_cast<ptrdiff_t>(job.left) * job.sl->pixelBytes;
}
inline uint8_t* DestRow(const Job& job, int i) {
    return job.dest + static_cast<ptrdiff_t>(job.destY + i) * job.destPitch +
           static_cast<ptrdiff_t>(job.destX) * job.dl->pixelBytes;
}
// Mirroring is horizontal and stays inside the destination rectangle: with width 10, source column
// 0 goes to column 9.
inline int DestColumn(const Job& job, int j) { return job.mirror ? job.width - 1 - j : j; }

// ---------------------------------------------------------------- palette and identical copies

int RemapPalette(const Job& job) {
    // Each of the 256 indices is matched to the destination palette once, so the pixel loop is a
    // plain lookup.
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry& e = job.sl->palette[i];
        map[i] = static_cast<uint8_t>(PackColor(job.dl, e.red, e.green, e.blue, 0));
    }
    for (int i = 0; i < job.height; ++i) {
        const uint8_t* s = SourceRow(job, i);
        uint8_t* d = DestRow(job, i);
        for (int j = 0; j < job.width; ++j) d[DestColumn(job, j)] = map[s[j]];
    }
    return 0;
}

// Remembers the last raw value and its index, so a run of equal pixels costs one palette match.
// Skipped pixels leave both the destination and that memory unchanged.
int DirectToPalette(const Job& job, int skipKey) {
    const PixelLayout& sl = *job.sl;
    int bytes = sl.pixelBytes;
    // The key is cut to the source pixel's size, since the raw value has no higher bits: for 2
    // bytes, 0x00FFF81F becomes 0xF81F.
    uint32_t keyCut = job.key & LowBits(bytes * 8);
    bool haveLast = false;
    uint32_t lastRaw = 0;
    uint8_t lastIndex = 0;
    for (int i = 0; i < job.height; ++i) {
        const uint8_t* s = SourceRow(job, i);
        uint8_t* d = DestRow(job, i);
        for (int j = 0; j < job.width; ++j) {
            uint32_t raw = ReadRaw(s + j * bytes, bytes);
            if (skipKey && raw == keyCut) continue;
            // haveLast is needed because a first pixel of 0 would otherwise equal the initial
            // lastRaw and take index 0 without a match.
            if (!haveLast || raw != lastRaw) {
                int r = static_cast<int>(std::min<uint32_t>(Field(raw, sl.redMask, sl.redShift, sl.redWidth), 0xFFFF));
                int g = static_cast<int>(
                    std::min<uint32_t>(Field(raw, sl.greenMask, sl.greenShift, sl.greenWidth), 0xFFFF));
                int b =
                    static_cast<int>(std::min<uint32_t>(Field(raw, sl.blueMask, sl.blueShift, sl.blueWidth), 0xFFFF));
                lastIndex = static_cast<uint8_t>(PackColor(job.dl, r, g, b, 0));
                lastRaw = raw;
                haveLast = true;
            }
            d[DestColumn(job, j)] = lastIndex;
        }
    }
    return 0;
}

// Indices are copied without looking at either palette. The return value is the largest index in
// the source rectangle, from which StoreImageInMemImg derives its colour count.
int CopyPaletteIndices(const Job& job) {
    int largest = 0;
    for (int i = 0; i < job.height; ++i) {
        const uint8_t* s = SourceRow(job, i);
        uint8_t* d = DestRow(job, i);
        // The row is scanned before it is copied, because overlapping buffers could change the
        // source row during the copy.
        for (int j = 0; j < job.width; ++j) {
            if (s[j] > largest) largest = s[j];
        }
        if (job.mirror) {
            for (int j = 0; j < job.width; ++j) d[job.width - 1 - j] = s[j];
        } else {
            memmove(d, s, static_cast<size_t>(job.width));
        }
    }
    return largest;
}

int CopyIdentical(const Job& job, int skipKey) {
    int bytes = job.sl->pixelBytes;
    size_t rowBytes = static_cast<size_t>(job.width) * bytes;
    uint32_t keyCut = job.key & LowBits(bytes * 8);
    for (int i = 0; i < job.height; ++i) {
        const uint8_t* s = SourceRow(job, i);
        uint8_t* d = DestRow(job, i);
        // With no decision to make per pixel, the whole row moves at once, and memmove tolerates
        // overlap within the row. The loop below serves skipping or mirroring; ConvertPixels does
        // not let both through together.
        if (!skipKey && !job.mirror) {
            memmove(d, s, rowBytes);
            continue;
        }
        for (int j = 0; j < job.width; ++j) {
            const uint8_t* from = s + j * bytes;
            if (skipKey && ReadRaw(from, bytes) == keyCut) continue;
            memcpy(d + DestColumn(job, j) * bytes, from, static_cast<size_t>(bytes));
        }
    }
    return 0;
}

// Source and destination share depth and colour masks; the destination's alpha bits are
// set where the colour differs from the key and cleared where it equals it.
int KeyToAlphaSameColours(const Job& job) {
    const PixelLayout& dl = *job.dl;
    int bytes = dl.pixelBytes;
    uint32_t colourMask = dl.redMask | dl.greenMask | dl.blueMask;
    // The 0xRRGGBB key is packed into the pixel's own layout, and the mask removes alpha and spare
    // bits. For 5-5-5 colour, 0xFF00FF becomes 0x7C1F.
    uint32_t key = PackColor(&dl, job.key >> 16 & 0xFF, job.key >> 8 & 0xFF, job.key & 0xFF, 255) & colourMask;
    for (int i = 0; i < job.height; ++i) {
        const uint8_t* s = SourceRow(job, i);
        uint8_t* d = DestRow(job, i);
        for (int j = 0; j < job.width; ++j) {
            uint32_t p = ReadRaw(s + j * bytes, bytes);
            // With 0x8000 as alpha mask and 0x7C1F as key, 0xFC1F becomes 0x7C1F and 0x7FFF
            // becomes 0xFFFF. Alpha already in the source pixel has no influence.
            p = (p & colourMask) == key ? p & ~dl.alphaMask : p | dl.alphaMask;
            WriteRaw(d + DestColumn(job, j) * bytes, bytes, p);
        }
    }
    return 0;
}

// Row functions receive neither mirroring, skipping nor dithering, so ConvertPixels must rule
// those out before coming here.
int RunRows(const Job& job, RowFunction row) {
    for (int i = 0; i < job.height; ++i) row(DestRow(job, i), SourceRow(job, i), job.width, *job.sl, job.key);
    return 0;
}

// ---------------------------------------------------------------- general rule

// One channel's path from source width s to destination width d.
struct Channel {
    uint32_t mask;
    int shift;
    // Source and destination widths in bits; 0 means that the side lacks the channel.
    int s;
    int d;
    int destShift;
    uint32_t dropMask;      // the low bits narrowing drops; 0 when the channel does not narrow
    uint32_t widened[256];  // ChangeWidth for every value, when s <= 8
    bool useTable;
};

// Narrowing truncates, and widening spreads the values so that the largest stays the largest. From
// 5 to 8 bits, 31 gives 248 + 31 * 7 / 31 = 255 and 16 gives 128 + 112 / 31 = 131. A missing
// channel yields 0, which also keeps the divisor from being zero.
uint32_t ChangeWidth(uint32_t v, int s, int d) {
    if (s == 0 || d == 0) return 0;
    if (s > d) return v >> (s - d);
    if (s < d) {
        uint64_t value = v;
        return static_cast<uint32_t>((value << (d - s)) + value * ((1ull << (d - s)) - 1) / ((1ull << s) - 1));
    }
    return v;
}

// Prepares one channel before the pixel loop. Cutting the mask to s bits guarantees that an
// extracted value is below 1 << s, which Widen relies on when it indexes the table.
void PlanChannel(Channel* c, uint32_t mask, int shift, int s, int d, int destShift) {
    c->mask = s > 0 ? mask & (LowBits(s) << shift) : 0;  // the counted run only
    c->shift = shift;
    c->s = s;
    c->d = d;
    c->destShift = destShift;
    // Going from 8 to 5 bits drops three bits, so the mask is 7. A destination without the channel
    // gets 0, which switches dithering off for it.
    c->dropMask = (d > 0 && s > d) ? LowBits(s - d) : 0;
    c->useTable = s <= 8;
    if (c->useTable) {
        // A width of 0 still fills entry 0, so looking up a missing channel gives 0.
        int count = 1 << s;
        for (int v = 0; v < count; ++v) c->widened[v] = ChangeWidth(static_cast<uint32_t>(v), s, d);
    }
}

// Channels wider than 8 bits, such as 10-bit ones, are computed for each pixel instead.
inline uint32_t Widen(const Channel& c, uint32_t v) { return c.useTable ? c.widened[v] : ChangeWidth(v, c.s, c.d); }

// Mode 1 compares the dropped bits with the position's threshold; mode 2 carries them.
inline uint32_t Dither(const Channel& c, uint32_t sourceValue, uint32_t value, int mode, int x, int y,
                       uint32_t* remainder) {
    if (!c.dropMask) return value;
    uint32_t dropped = sourceValue & c.dropMask;
    if (mode == DITHER_ORDERED) {
        // With a drop mask of 7, table entry 8 gives a threshold of 8 * 8 / 16 = 4, so dropped
        // bits of 5 raise the value and 4 do not. Dropped bits of 0 do not raise it at any
        // position.
        uint64_t threshold = (static_cast<uint64_t>(c.dropMask) + 1) * kOrderedDither[y & 3][x & 3] / 16;
        if (dropped > threshold) ++value;
    } else if (mode == DITHER_CARRIED) {
        *remainder += dropped;
        // With a drop mask of 7, a remainder of 5 plus dropped bits of 6 makes 11: the value rises
        // by one and 3 is carried on. The remainder is at most the drop mask between calls, so one
        // step is enough.
        if (*remainder > c.dropMask) {
            ++value;
            *remainder &= c.dropMask;
        }
    }
    // A raised value must not outgrow its field: 31 in a 5-bit channel would become 32, and
    // masking would then turn it into 0.
    uint32_t largest = LowBits(c.d);
    return value > largest ? largest : value;
}

struct GeneralOptions {
    // These switches arrive already resolved by ConvertPixels, so keyToAlpha is not set together
    // with alphaImage or alphaFromRed.
    int keyToAlpha;
    int alphaImage;  // the alpha-image switch
    int ditherMode;
    int alphaOnly;
    int alphaFromRed;
    int skipKey;
};

// Everything that depends on the formats is settled before the loops. Each pixel then runs through
// skip test, palette lookup, channel split, width change, dither and packing, in that order.
int ConvertGeneral(const Job& job, const GeneralOptions& o) {
    const PixelLayout& sl = *job.sl;
    const PixelLayout& dl = *job.dl;
    const PixelLayout& al = *job.al;
    bool sourcePalette = IsPaletteLayout(&sl);
    bool destPalette = IsPaletteLayout(&dl);
    bool alphaPalette = IsPaletteLayout(&al);
    int sourceBytes = sl.pixelBytes, destBytes = dl.pixelBytes, alphaBytes = al.pixelBytes;
    bool sourceHasAlpha = sl.alphaWidth != 0;
    int destAlphaWidth = destPalette ? 0 : dl.alphaWidth;

    // A palette destination receives 8-bit channels matched to its palette.
    int dr = destPalette ? 8 : dl.redWidth, dg = destPalette ? 8 : dl.greenWidth, db = destPalette ? 8 : dl.blueWidth;
    Channel red, green, blue, alpha;
    PlanChannel(&red, sl.redMask, sl.redShift, sl.redWidth, dr, dl.redShift);
    PlanChannel(&green, sl.greenMask, sl.greenShift, sl.greenWidth, dg, dl.greenShift);
    PlanChannel(&blue, sl.blueMask, sl.blueShift, sl.blueWidth, db, dl.blueShift);

    // Where alpha comes from, and at what width.
    enum { ALPHA_FULL, ALPHA_KEY, ALPHA_IMAGE, ALPHA_SOURCE, ALPHA_SOURCE_RED } alphaFrom;
    // The order is the priority. The alphaImage switch is set just for sources without alpha of
    // their own, so it has to be tested before the full-alpha case.
    if (o.alphaFromRed)
        alphaFrom = ALPHA_SOURCE_RED;
    else if (o.keyToAlpha)
        alphaFrom = ALPHA_KEY;
    else if (o.alphaImage)
        alphaFrom = ALPHA_IMAGE;
    else if (!sourceHasAlpha)
        alphaFrom = ALPHA_FULL;
    else
        alphaFrom = ALPHA_SOURCE;
    switch (alphaFrom) {
        case ALPHA_SOURCE_RED:
            PlanChannel(&alpha, sl.redMask, sl.redShift, sl.redWidth, destAlphaWidth, dl.alphaShift);
            break;
        // The alpha image's red channel supplies the alpha, whatever other channels that image
        // has.
        case ALPHA_IMAGE:
            PlanChannel(&alpha, al.redMask, al.redShift, al.redWidth, destAlphaWidth, dl.alphaShift);
            break;
        case ALPHA_SOURCE:
            PlanChannel(&alpha, sl.alphaMask, sl.alphaShift, sl.alphaWidth, destAlphaWidth, dl.alphaShift);
            break;
        // Key and full alpha are produced directly at the destination's width, so this plan is
        // needed just for its destination shift.
        default: PlanChannel(&alpha, 0, 0, 0, destAlphaWidth, dl.alphaShift); break;
    }
    // Opaque in the destination's width: 255 for 8 bits, 1 for 1 bit, and 0 when it has no alpha.
    uint32_t fullAlpha = LowBits(destAlphaWidth);

    // The key colour in the source's own channels (key to alpha).
    uint32_t keyRed = 0, keyGreen = 0, keyBlue = 0;
    if (o.keyToAlpha) {
        uint32_t packed = PackColor(&sl, job.key >> 16 & 0xFF, job.key >> 8 & 0xFF, job.key & 0xFF, 255);
        // For a palette source the packed key is an index, which is turned back into a colour. The
        // comparison is by colour, so several indices holding the key colour all become
        // transparent.
        if (sourcePalette) packed = PaletteValue(sl, static_cast<uint8_t>(packed));
        keyRed = Field(packed, sl.redMask, sl.redShift, sl.redWidth);
        keyGreen = Field(packed, sl.greenMask, sl.greenShift, sl.greenWidth);
        keyBlue = Field(packed, sl.blueMask, sl.blueShift, sl.blueWidth);
    }
    // The raw source value that skipKey leaves unwritten: the whole key with key to alpha, else the key cut to
    // the pixel's width (a palette source compares its indices).
    uint32_t skipValue = o.keyToAlpha ? job.key : job.key & LowBits(sourceBytes * 8);
    // The spareMask bits are set in each pixel written to a 2-byte or 4-byte direct-colour
    // destination.
    uint32_t spare = (destBytes == 2 || destBytes == 4) && !destPalette ? dl.spareMask : 0;

    // One remainder each for red, green, blue and alpha. They start at zero once per call and run
    // on from the end of a row into the next.
    uint32_t remainders[4] = {0, 0, 0, 0};
    for (int i = 0; i < job.height; ++i) {
        const uint8_t* s = SourceRow(job, i);
        uint8_t* d = DestRow(job, i);
        // The alpha image is addressed with the source's left and top, not from its own origin, so
        // it must cover the source rectangle.
        const uint8_t* a = job.alpha ? job.alpha + static_cast<ptrdiff_t>(job.top + i) * job.alphaPitch +
                                           static_cast<ptrdiff_t>(job.left) * alphaBytes
                                     : nullptr;
        for (int j = 0; j < job.width; ++j) {
            uint32_t raw = ReadRaw(s + j * sourceBytes, sourceBytes);
            // This has to come before the palette lookup, because a palette source is compared by
            // index. A skipped pixel adds nothing to the dither remainders.
            if (o.skipKey && raw == skipValue) continue;
            if (sourcePalette) raw = PaletteValue(sl, static_cast<uint8_t>(raw));
            uint32_t r = (raw & red.mask) >> red.shift;
            uint32_t g = (raw & green.mask) >> green.shift;
            uint32_t b = (raw & blue.mask) >> blue.shift;
            uint32_t av = 0, aOut;
            switch (alphaFrom) {
                case ALPHA_KEY: aOut = (r == keyRed && g == keyGreen && b == keyBlue) ? 0 : fullAlpha; break;
                case ALPHA_FULL: aOut = fullAlpha; break;
                case ALPHA_IMAGE: {
                    uint32_t ap = ReadRaw(a + j * alphaBytes, alphaBytes);
                    if (alphaPalette) ap = PaletteValue(al, static_cast<uint8_t>(ap));
                    av = (ap & alpha.mask) >> alpha.shift;
                    aOut = Widen(alpha, av);
                    break;
                }
                // Covers the source's own alpha and alpha from red; the plan for alpha already
                // holds the matching mask.
                default:
                    av = (raw & alpha.mask) >> alpha.shift;
                    aOut = Widen(alpha, av);
                    break;
            }
            uint32_t rOut = Widen(red, r), gOut = Widen(green, g), bOut = Widen(blue, b);
            if (o.ditherMode) {
                // The position is counted from the rectangle's corner, so the ordered pattern
                // moves with the rectangle and not with the destination.
                rOut = Dither(red, r, rOut, o.ditherMode, j, i, &remainders[0]);
                gOut = Dither(green, g, gOut, o.ditherMode, j, i, &remainders[1]);
                bOut = Dither(blue, b, bOut, o.ditherMode, j, i, &remainders[2]);
                // Key and full alpha never went through narrowing, so they have no dropped bits to
                // dither.
                if (alphaFrom != ALPHA_KEY && alphaFrom != ALPHA_FULL)
                    aOut = Dither(alpha, av, aOut, o.ditherMode, j, i, &remainders[3]);
            }
            // The colour channels are written as 0; the destination's old colours are not kept.
            if (o.alphaOnly) rOut = gOut = bOut = 0;
            uint32_t value;
            if (destPalette) {
                value = PackColor(&dl, static_cast<int>(rOut), static_cast<int>(gOut), static_cast<int>(bOut), 0);
            } else {
                value = (rOut << red.destShift & dl.redMask) | (gOut << green.destShift & dl.greenMask) |
                        (bOut << blue.destShift & dl.blueMask) | (aOut << alpha.destShift & dl.alphaMask) | spare;
            }
            // Mirroring affects just the column written, so alpha and dithering follow the source
            // column.
            WriteRaw(d + DestColumn(job, j) * destBytes, destBytes, value);
        }
    }
    return 0;
}

bool SameColourMasks(const PixelLayout& a, const PixelLayout& b) {
    return a.redMask == b.redMask && a.greenMask == b.greenMask && a.blueMask == b.blueMask;
}
// ReadRaw and WriteRaw handle 1 to 4 bytes per pixel, and block formats have no single pixels to
// read.
bool UsablePixelBytes(const PixelLayout& l) { return l.blockFormat == 0 && l.pixelBytes >= 1 && l.pixelBytes <= 4; }
}  // namespace

// Does no clipping: the caller must pass a rectangle that lies inside the source and, once moved
// to destX and destY, inside the destination. Returns -1 for an empty rectangle or an unusable
// layout before anything is written.
int ConvertPixels(PixelRows dest, int destX, int destY, ConstPixelRows source, const ImageRect& sourceRect,
                  const ConvertOptions& options) {
    const PixelLayout& dl = *dest.layout;
    const PixelLayout& sl = *source.layout;
    const ConstPixelRows& alphaRows = options.alphaImage;
    const PixelLayout& al = alphaRows.layout ? *alphaRows.layout : kNoLayout;
    bool alphaGiven = alphaRows.pixels != nullptr;
    bool destHasAlpha = dl.alphaWidth != 0;
    bool sourceHasAlpha = sl.alphaWidth != 0;
    bool mirror = options.mirror, alphaOnly = options.alphaOnly, alphaFromRed = options.alphaFromRed;
    DitherMode ditherMode = options.dither;

    bool alphaWanted = destHasAlpha && (alphaGiven || sourceHasAlpha);
    // The source's own alpha wins over a separate alpha image, which is then ignored.
    bool alphaImage = destHasAlpha && alphaGiven && !sourceHasAlpha;
    // The key decides alpha just when the destination has alpha and neither the source, an alpha
    // image nor the red channel provides it.
    bool keyToAlpha = options.keyToAlpha && !(alphaWanted || !destHasAlpha || alphaFromRed);
    // Skipping is dropped without an error when alpha is carried over or the copy is mirrored.
    bool skipKey = options.skipKey && !(alphaWanted || mirror);

    int width = sourceRect.right - sourceRect.left;
    int height = sourceRect.bottom - sourceRect.top;
    if (width <= 0 || height <= 0) return -1;
    // Block data must be decoded first; an alpha image is read like any source.
    if (!UsablePixelBytes(dl) || !UsablePixelBytes(sl)) return -1;
    if (alphaImage && !UsablePixelBytes(al)) return -1;

    Job job{static_cast<uint8_t*>(dest.pixels),
            dest.pitch,
            &dl,
            static_cast<const uint8_t*>(source.pixels),
            source.pitch,
            &sl,
            alphaImage ? static_cast<const uint8_t*>(alphaRows.pixels) : nullptr,
            alphaRows.pitch,
            &al,
            destX,
            destY,
            sourceRect.left,
            sourceRect.top,
            width,
            height,
            mirror ? 1 : 0,
            options.keyColor};

    bool sourcePalette = IsPaletteLayout(&sl);
    bool destPalette = IsPaletteLayout(&dl);
    // Equal palettes need no remapping and go on to the index copy below. Remapping pays no
    // attention to skipKey.
    if (sourcePalette && destPalette && options.remapPalette && memcmp(sl.palette, dl.palette, sizeof(sl.palette)) != 0)
        return RemapPalette(job);
    if (destPalette && !sourcePalette) return DirectToPalette(job, skipKey);
    // This precedes the identical-format test because it also reports the largest index; a palette
    // copy with skipKey goes on to the tests below.
    if (sourcePalette && destPalette && !alphaOnly && !skipKey) return CopyPaletteIndices(job);
    // alphaGiven blocks this path even when the alpha image ends up unused; such a call goes to
    // the general rule.
    if (dl.depth == sl.depth && SameColourMasks(dl, sl) && dl.alphaMask == sl.alphaMask && !keyToAlpha && !alphaOnly &&
        !alphaFromRed && !alphaGiven)
        return CopyIdentical(job, skipKey);
    if (dl.depth == sl.depth && SameColourMasks(dl, sl) && destHasAlpha && keyToAlpha && !alphaOnly && !alphaFromRed &&
        !sourcePalette && !destPalette)
        return KeyToAlphaSameColours(job);
    if (!mirror && ditherMode == DITHER_NONE && !alphaOnly && !alphaFromRed && !alphaGiven && !skipKey) {
        // A null result means that the pair has no row function, and the general rule takes over.
        if (RowFunction row = FindDirectPair(sl, dl, keyToAlpha)) return RunRows(job, row);
    }
    GeneralOptions general{keyToAlpha ? 1 : 0, alphaImage ? 1 : 0,   ditherMode,
                           alphaOnly ? 1 : 0,  alphaFromRed ? 1 : 0, skipKey ? 1 : 0};
    return ConvertGeneral(job, general);
}

// The same conversion with separate arguments, where any nonzero switch counts as set. sourceRect
// is dereferenced and must not be null, and ditherMode is cast unchecked, so it should be a
// DitherMode value. A null alphaPixels means that there is no alpha image.
int ConvertPixels(void* destPixels, int destPitch, const PixelLayout* destLayout, const void* sourcePixels,
                  int sourcePitch, const PixelLayout* sourceLayout, const void* alphaPixels, int alphaPitch,
                  const PixelLayout* alphaLayout, int destX, int destY, const ImageRect* sourceRect, int mirror,
                  int keyToAlpha, uint32_t keyColor, int ditherMode, int alphaOnly, int alphaFromRed, int skipKey,
                  int remapPalette) {
    ConvertOptions options;
    options.alphaImage = {alphaPixels, alphaPitch, alphaLayout};
    options.mirror = mirror != 0;
    options.keyToAlpha = keyToAlpha != 0;
    options.keyColor = keyColor;
    options.dither = static_cast<DitherMode>(ditherMode);
    options.alphaOnly = alphaOnly != 0;
    options.alphaFromRed = alphaFromRed != 0;
    options.skipKey = skipKey != 0;
    options.remapPalette = remapPalette != 0;
    return ConvertPixels({destPixels, destPitch, destLayout}, destX, destY, {sourcePixels, sourcePitch, sourceLayout},
                         *sourceRect, options);
}

}  // namespace zb
