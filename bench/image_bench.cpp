// Image data costs, each beside its peer in the same run:
//  - ConvertPixels on 1920 x 1080 pixels (the direct pairs and the general
//    rule) beside memcpy of the same source bytes;
//  - LoadImageData of a 1920 x 1080 PNG and JPEG from memory beside libpng and
//    libjpeg called directly on the same bytes;
//  - DecodeBlockImage of a 1024 x 1024 DXT5 image.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "core/memory.h"
#include "image/image_load.h"
#include "image/image_ops.h"
#include "image/pixel_format.h"
#include "tests/image/image_fixtures.h"

namespace zb {
using namespace codec;

namespace {
constexpr int kWidth = 1920, kHeight = 1080;

// A picture with smooth areas, edges and some noise, so that both codecs work as on real images.
std::vector<uint8_t> MakePicture(int components) {
    // Rows lie top to bottom without padding. With 3 components all three channels are filled;
    // with any other count only the first byte of each pixel is written and the rest stay 0.
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * components);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // A linear congruential step on an unsigned value, so it wraps modulo 2^32. The fixed
            // seed gives the same picture in every run, which keeps the timings comparable.
            noise = noise * 1103515245 + 12345;
            // The top four bits only, so the noise is 0 to 15.
            int n = static_cast<int>(noise >> 28);
            uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * components];
            // A checkerboard of 120 x 90 cells: x = 120, y = 0 gives 1 + 0, odd, so 60 is added; x
            // = 120, y = 90 gives 1 + 1, even, so 0.
            int band = ((x / 120) + (y / 90)) % 2 ? 60 : 0;
            // The sum may pass 255 and is cut to a byte, which adds a hard edge: at the right
            // border 254 + 60 + 15 = 329 becomes 73.
            p[0] = static_cast<uint8_t>((x * 255 / kWidth + band + n) & 0xFF);
            if (components == 3) {
                p[1] = static_cast<uint8_t>((y * 255 / kHeight + n) & 0xFF);
                p[2] = static_cast<uint8_t>(((x + y) / 8 + band) & 0xFF);
            }
        }
    return rgb;
}

// The test fixtures' writers make the two files once.
const std::vector<uint8_t>& PngFile() {
    // A static local is filled on the first call only. The callers ask for the file before their
    // timed loop, so the encoding is never measured.
    static std::vector<uint8_t> file = [] {
        PngFixture png;
        png.width = kWidth;
        png.height = kHeight;
        png.colourType = PNG_COLOR_TYPE_RGB;
        png.rows = MakePicture(3);
        return MakePng(png);
    }();
    return file;
}

const std::vector<uint8_t>& JpegFile() {
    static std::vector<uint8_t> file = MakeJpeg(kWidth, kHeight, 3, MakePicture(3), 90);
    return file;
}

// ---------------------------------------------------------------- ConvertPixels

struct Pair {
    int sourceCode;  // Direct3D codes; 20 is 24-bit blue-green-red
    int destCode;
};

// Converts one whole picture per iteration between two buffers made before the loop. Both codes
// must be ones that PixelLayoutForFormat has a layout for, because the results are read straight
// away.
void RunConvert(benchmark::State& state, Pair pair) {
    const PixelLayout* source = PixelLayoutForFormat(pair.sourceCode);
    const PixelLayout* dest = PixelLayoutForFormat(pair.destCode);
    // Tightly packed rows: the 24-bit source has 1920 x 3 = 5760 bytes a row.
    int sourcePitch = kWidth * source->pixelBytes, destPitch = kWidth * dest->pixelBytes;
    std::vector<uint8_t> in(static_cast<size_t>(sourcePitch) * kHeight), out(static_cast<size_t>(destPitch) * kHeight);
    // The multiple of 131 alone would repeat every 256 bytes; the shifted term moves the pattern
    // on by one every 512 bytes. The content is the same in every run.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    ImageRect all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        ConvertPixels({out.data(), destPitch, dest}, 0, 0, {in.data(), sourcePitch, source}, all);
        benchmark::DoNotOptimize(out.data());
        // Together with DoNotOptimize this makes the written pixels count as read, so the compiler
        // can't drop or postpone the stores.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);  // items: pixels
}

// memcpy of the source bytes of the same conversion.
void RunMemcpy(benchmark::State& state, int sourceBytesPerPixel) {
    size_t bytes = static_cast<size_t>(kWidth) * kHeight * sourceBytesPerPixel;
    // Both buffers are written while they are built, so the first touch of their pages falls
    // outside the timed loop.
    std::vector<uint8_t> in(bytes, 1), out(bytes);
    for (auto _ : state) {
        memcpy(out.data(), in.data(), bytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);  // items: pixels
}

// Each memcpy entry is the yardstick for the conversions with the same source pixel size: 3 bytes
// for code 20, 4 for 22, 2 for 23 and 24. Both kinds count pixels, so the rates compare directly.
BENCHMARK_CAPTURE(RunConvert, 24_to_X8R8G8B8, Pair{20, 22})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunMemcpy, 24_bit_source, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunConvert, X8R8G8B8_to_R5G6B5, Pair{22, 23})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunMemcpy, 32_bit_source, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunConvert, R5G6B5_to_X1R5G5B5, Pair{23, 24})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunConvert, X1R5G5B5_to_R5G6B5, Pair{24, 23})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunMemcpy, 16_bit_source, 2)->Unit(benchmark::kMillisecond);
// The two general entries also read 4-byte pixels, so the 32-bit memcpy above is their yardstick.
BENCHMARK_CAPTURE(RunConvert, general_A8R8G8B8_to_A4R4G4B4, Pair{21, 26})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunConvert, general_A2R10G10B10_to_A8R8G8B8, Pair{35, 21})->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- loading

void LoadThroughLibrary(benchmark::State& state, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        RasterImage image{};
        if (LoadImageData(nullptr, file.data(), file.size(), 1, &image, 0) != 0) state.SkipWithError("refused");
        benchmark::DoNotOptimize(image.pixels);
        ReleaseImage(&image);
    }
    // Counts the compressed file bytes, not the decoded pixels. The rate is therefore meaningful
    // only against the direct decoder on the same file, not between PNG and JPEG.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

struct MemoryReader {
    const uint8_t* data;
    size_t size, position;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // The position grows only by lengths that passed this test, so it never exceeds the size and
    // the subtraction can't wrap. With 4 bytes left, a request for 8 ends in png_error, which
    // doesn't return, so the copy is not reached.
    if (length > reader->size - reader->position) png_error(png, "Read Error");
    memcpy(data, reader->data + reader->position, length);
    reader->position += length;
}

void PngDirect(benchmark::State& state) {
    const std::vector<uint8_t>& file = PngFile();
    for (auto _ : state) {
        MemoryReader reader{file.data(), file.size(), 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // No error callbacks were given, so libpng's default handler jumps back here with a
        // nonzero value. The jump point belongs to this read struct and has to be set anew for
        // every iteration, before the reading starts.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("libpng failed");
            break;
        }
        png_set_read_fn(png, &reader, ReadFromMemory);
        png_read_info(png, info);
        // The transformations must be set after png_read_info and before png_read_update_info,
        // which works them into the row size. Only then is png_get_rowbytes right for the
        // allocation: 1920 x 3 = 5760 bytes here.
        png_set_strip_16(png);
        png_set_packing(png);
        png_set_bgr(png);
        png_read_update_info(png, info);
        size_t rowBytes = png_get_rowbytes(png, info);
        png_uint_32 height = png_get_image_height(png, info);
        auto* pixels = static_cast<uint8_t*>(malloc(rowBytes * height));
        std::vector<png_bytep> rows(height);
        // libpng wants one pointer per row; they all point into the single block, top row first.
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * rowBytes;
        png_read_image(png, rows.data());
        png_read_end(png, info);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

void JpegDirect(benchmark::State& state) {
    const std::vector<uint8_t>& file = JpegFile();
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr error;
        // The error manager has to be in place before jpeg_create_decompress, which may already
        // report through it. The standard one ends the process on a fatal error, hence no jump
        // point as in PngDirect.
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), file.size());
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        // The output width and component count are settled by jpeg_start_decompress, so the row
        // size can't be worked out earlier.
        size_t rowBytes = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
        auto* pixels = static_cast<uint8_t*>(malloc(rowBytes * cinfo.output_height));
        // jpeg_read_scanlines advances output_scanline itself, so the row address is taken from it
        // on every turn. All rows must be read before jpeg_finish_decompress, which treats an
        // early call as an error.
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels + cinfo.output_scanline * rowBytes;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels);
        free(pixels);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}

// The file is an argument, so it is made before LoadThroughLibrary enters its loop.
void PngThroughLibrary(benchmark::State& state) { LoadThroughLibrary(state, PngFile()); }
void JpegThroughLibrary(benchmark::State& state) { LoadThroughLibrary(state, JpegFile()); }

BENCHMARK(PngThroughLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(PngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegThroughLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDirect)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- DXT5

void DecodeDxt5(benchmark::State& state) {
    constexpr int kSide = 1024;
    // One 16-byte block for each 4 x 4 pixels: 256 x 256 x 16 = 1,048,576 bytes, one byte per
    // pixel.
    size_t bytes = static_cast<size_t>(kSide / 4) * (kSide / 4) * 16;
    std::vector<uint8_t> blocks(bytes);
    for (size_t i = 0; i < bytes; ++i) blocks[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    for (auto _ : state) {
        // DecodeBlockImage works on the image it is given, so every iteration needs a fresh one
        // with its own copy of the blocks. That preparation is kept out of the time.
        state.PauseTiming();
        RasterImage image{};
        MakeARGB8PixelLayout(&image.colorData);
        image.colorData.blockFormat = 5;
        image.colorData.depth = 8;
        image.width = image.height = kSide;
        image.pixels = static_cast<uint8_t*>(ZB_ALLOC(bytes));
        memcpy(image.pixels, blocks.data(), bytes);
        state.ResumeTiming();
        DecodeBlockImage(&image);
        benchmark::DoNotOptimize(image.pixels);
        state.PauseTiming();
        ReleaseImage(&image);
        // The timer must be running again before the loop comes round, since the next iteration
        // begins by pausing it.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);  // items: pixels
}
BENCHMARK(DecodeDxt5)->Unit(benchmark::kMillisecond);
}  // namespace

}  // namespace zb
