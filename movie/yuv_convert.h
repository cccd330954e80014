// YUV to RGB for movie frames: the process-wide 14-bit fixed-point tables, the
// 4:2:0 conversion over them, and the floating-point conversion for the other
// chroma layouts. Output pixels are X8R8G8B8 (bytes blue, green, red, 255).
//
// The 4:2:0 path has a vector form (AVX2, chosen at run time) whose every byte
// equals the table formula: channel = clamp[(luma[y] + term) / 16384].
#pragma once

#include <cstdint>

namespace zb {

struct YuvTables {
    int32_t luma[256];           // 19070 × (x − 16)
    int32_t redFromCr[256];      // 26148 × (x − 128)
    int32_t greenFromCb[256];    // −6406 × (x − 128)
    int32_t greenFromCr[256];    // −13320 × (x − 128)
    int32_t blueFromCb[256];     // 33062 × (x − 128)
    uint8_t clampStorage[1280];  // index −512 .. 767
    const uint8_t* Clamp() const { return clampStorage + 512; }
};
extern YuvTables g_yuvTables;

// Fills g_yuvTables (library start, before any movie opens).
void BuildYuvTables();

// One picture's planes: Y at full size, U (Cb) and V (Cr) at chromaWidth × chromaHeight.
struct YuvPlanes {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int yWidth, yHeight, yStride;
    int chromaWidth, chromaHeight, chromaStride;
};

// 4:2:0 through the tables, 2 × 2 blocks (whole blocks only: width and height taken as even).
// `out` rows are outPitch bytes apart; at most outWidth × outHeight pixels are written.
void ConvertYuv420ToXrgb(const YuvPlanes& planes, uint8_t* out, int outPitch, int outWidth, int outHeight);
// The same with the plain table loop only (the reference for the vector form).
void ConvertYuv420ToXrgbScalar(const YuvPlanes& planes, uint8_t* out, int outPitch, int outWidth, int outHeight);
// Any chroma layout, in single-precision floating point, each pixel taking the chroma sample that covers it.
void ConvertYuvToXrgbFloat(const YuvPlanes& planes, uint8_t* out, int outPitch, int outWidth, int outHeight);
// True when the chroma planes are exactly half the Y plane both ways (the table path applies).
bool IsYuv420(const YuvPlanes& planes);

}  // namespace zb
