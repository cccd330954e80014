// zbtext: shows a font before a program uses it.
//
//   zbtext render [--face NAME] [--size N] [--thickness N] [--type 0-3] [--edge N] [--italic]
//                 [--vertical] [--colour RRGGBB] [--edge-colour RRGGBB] [--background RRGGBB]
//                 TEXT OUT.png
//
// The library starts on the headless window with its drawing device, draws TEXT (UTF-8 on the
// command line, or else read as Shift-JIS; the library takes it as UTF-8) with the font at
// (margin, margin), presents the frame and writes it as an RGB PNG just large enough for the text. NAME is a face name
// (UTF-8); type 0 plain, 1 edged, 2 anti-aliased, 3 anti-aliased with edge. No log file is written.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/main_window.h"
#include "graphics/graphics_state.h"
#include "platform/window/window.h"
#include "tools/zbtext/utf8_text.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Draws one text with a chosen font, by default on a headless window, and saves the presented
// frame as a PNG. main turns the arguments into Options, and Render does the rest in two starts of
// the library: the first only measures the text, the second opens a screen of that size and draws.
// WritePng then copies the frame's pixels out before the library is ended. Wrong usage or a bad
// value returns 2, a failure in the library or in writing returns 1, and success returns 0.
constexpr int MARGIN = 4;

int Usage() {
    fprintf(stderr,
            "usage: zbtext render [--face NAME] [--size N] [--thickness N] [--type 0-3] [--edge N] [--italic]\n"
            "                     [--vertical] [--colour RRGGBB] [--edge-colour RRGGBB] [--background RRGGBB]\n"
            "                     TEXT OUT.png\n");
    return 2;
}

bool ParseColour(const char* text, uint32_t* rgb) {
    char* end = nullptr;
    unsigned long value = strtoul(text, &end, 16);
    // Refuses empty text, anything left after the digits and values above 0xFFFFFF, leaving *rgb
    // untouched; FF8000 gives 0xFF8000.
    if (!*text || *end || value > 0xFFFFFF) return false;
    *rgb = static_cast<uint32_t>(value);
    return true;
}

bool ParseInt(const char* text, int low, int high, int* out) {
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    // Both bounds are allowed. A number too large for long comes back from strtol as the largest
    // long, which is above high in the ranges used here.
    if (!*text || *end || value < low || value > high) return false;
    *out = static_cast<int>(value);
    return true;
}

// stride counts pixels, not bytes, and may exceed width, which crops the picture on the right.
int WritePng(const char* path, const uint32_t* pixels, int stride, int width, int height) {
    FILE* file = fopen(path, "wb");
    if (!file) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Later libpng errors jump back to this setjmp, which then returns nonzero, so this branch
    // cleans up for creation and write failures alike.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return -1;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t pixel = pixels[static_cast<size_t>(y) * stride + x];
            // The top byte of a pixel is dropped: 0x00FF8000 becomes FF 80 00, red first.
            row[x * 3] = static_cast<png_byte>(pixel >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(pixel >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(pixel);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a full disk may show only here.
    return fclose(file) == 0 ? 0 : -1;
}

struct Options {
    std::string face;
    // An edge of -1 means that none was given; Render hands it to the library as it is.
    int size = 16, thickness = 6, type = 0, edge = -1, italic = 0, vertical = 0;
    uint32_t colour = 0xFFFFFF, edgeColour = 0x000000, background = 0x000000;
    std::string text, output;
};

int Render(const Options& options) {
#if defined(_WIN32)
    // A ZBLIB_WINDOW already set in the environment is kept; the default goes in before the
    // library first starts.
    if (!getenv("ZBLIB_WINDOW")) _putenv_s("ZBLIB_WINDOW", "headless");
#else
    if (!getenv("ZBLIB_WINDOW")) setenv("ZBLIB_WINDOW", "headless", 1);
#endif
    SetLogDisabled(1);
    SetNoSound(1);
    SetNoInput(1);
    ChangeWindowMode(1);
    SetWaitForVerticalSync(0);
    SetWindowBackgroundColor(static_cast<int>(options.background >> 16),
                             static_cast<int>(options.background >> 8 & 255),
                             static_cast<int>(options.background & 255));
    // The command line is UTF-8, and so are the library's strings here, its error texts included.
    SetStringEncoding(ZB_ENCODING_UTF8);
    // A first start measures the text; the second draws it on a screen of its size.
    std::string text = zb::AsUtf8(options.text);
    std::string face = zb::AsUtf8(options.face);
    int width = 0, height = 0;
    // The screen size is set before a start, yet measuring needs a started library, hence two
    // passes; the font is made anew in each, since TerminateLibrary lies between them.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) SetScreenModeSettings(width, height, 32, -1);
        if (InitializeLibrary() != 0) {
            fprintf(stderr, "zbtext: the library did not start: %s\n", GetLastErrorMessage());
            return 1;
        }
        SelectDrawTarget(-2);
        int font = CreateFontToHandle(face.empty() ? nullptr : face.c_str(), options.size, options.thickness,
                                      options.type, -1, options.edge, options.italic);
        if (font == -1) {
            fprintf(stderr, "zbtext: the font could not be made: %s\n", GetLastErrorMessage());
            TerminateLibrary();
            return 1;
        }
        if (pass == 0) {
            int length = GetTextWidthWithFont(text.c_str(), -1, font);
            // Size 16 with no edge given makes 16 + 2 * 1 + 2 = 20, and 28 with both margins; an
            // edge of 3 makes 24 and 32.
            int line = options.size + 2 * (options.edge > 0 ? options.edge : 1) + 2;
            width = (options.vertical ? line : length) + 2 * MARGIN;
            height = (options.vertical ? length : line) + 2 * MARGIN;
            // Longer text is cut off, not scaled, as the screen is held to 1920 by 1080.
            width = width < 8 ? 8 : width > 1920 ? 1920 : width;
            height = height < 8 ? 8 : height > 1080 ? 1080 : height;
            TerminateLibrary();
            continue;
        }
        ClearDrawTarget();
        auto display = [](uint32_t rgb) {
            return MakeDisplayColor(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 255),
                                    static_cast<int>(rgb & 255));
        };
        DrawTextWithFont(MARGIN, MARGIN, text.c_str(), display(options.colour), font, display(options.edgeColour),
                         options.vertical);
        PresentScreen();
        int frameWidth = 0, frameHeight = 0;
        const uint32_t* pixels = GetPresentedPixels(GetMainWindowHandle(), &frameWidth, &frameHeight);
        // The frame may be larger than the size asked for, so only the measured part is saved,
        // while frameWidth stays the stride. This comes before TerminateLibrary, as the pixels are
        // obtained from the library.
        int result = pixels ? WritePng(options.output.c_str(), pixels, frameWidth, std::min(width, frameWidth),
                                       std::min(height, frameHeight))
                            : -1;
        TerminateLibrary();
        if (result != 0) {
            fprintf(stderr, "zbtext: %s could not be written\n", options.output.c_str());
            return 1;
        }
    }
    return 0;
}
}  // namespace

}  // namespace zb

using namespace zb;

int main(int argc, char** argv) {
    if (argc < 2 || strcmp(argv[1], "render") != 0) return Usage();
    Options options;
    std::vector<std::string> positional;
    for (int i = 2; i < argc; ++i) {
        std::string argument = argv[i];
        bool hasValue = i + 1 < argc;
        bool ok = true;
        if (argument == "--italic") {
            options.italic = 1;
        } else if (argument == "--vertical") {
            options.vertical = 1;
        } else if (argument.rfind("--", 0) == 0 && argument.size() > 2) {
            // Every other argument that starts with two dashes and has more after them takes a
            // value, so a text of that form cannot be given as TEXT; a lone "--" counts as
            // positional.
            if (!hasValue) return Usage();
            // Stepping i here keeps the value out of the positional list.
            const char* value = argv[++i];
            if (argument == "--face")
                options.face = value;
            else if (argument == "--size")
                ok = ParseInt(value, 1, 512, &options.size);
            else if (argument == "--thickness")
                ok = ParseInt(value, 1, 9, &options.thickness);
            else if (argument == "--type")
                ok = ParseInt(value, 0, 3, &options.type);
            else if (argument == "--edge")
                ok = ParseInt(value, 0, 12, &options.edge);
            else if (argument == "--colour" || argument == "--color")
                ok = ParseColour(value, &options.colour);
            else if (argument == "--edge-colour" || argument == "--edge-color")
                ok = ParseColour(value, &options.edgeColour);
            else if (argument == "--background")
                ok = ParseColour(value, &options.background);
            else
                return Usage();
        } else {
            positional.push_back(argument);
        }
        if (!ok) {
            fprintf(stderr, "zbtext: bad value for %s\n", argument.c_str());
            return 2;
        }
    }
    // TEXT and OUT.png may stand anywhere among the options, but in this order.
    if (positional.size() != 2) return Usage();
    options.text = positional[0];
    options.output = positional[1];
    return Render(options);
}
