// The drawing device: a Direct3D-9-style interface and the renderers behind it.
//
// The graphics code talks to this header exactly as it would talk to Direct3D 9
// and DirectDraw 7: the same object names and methods, the same numeric values
// for formats, states, flags and result codes, the same rules (pre-transformed
// vertices, pixel centres at integer coordinates, the top-left fill convention,
// texel centres at half-texel offsets). Objects are C++ classes with virtual
// methods and reference counts (AddRef / Release); nothing throws.
//
// Renderers ("back ends"): "software", a CPU rasteriser, everywhere; "d3d9", the
// system's own Direct3D 9 behind this interface, on Windows (no shader model).
// LoadRenderModule plays the part of loading "d3d9.dll"; which back end it
// loads is chosen once by ZBLIB_RENDER (default: the first of the table).
// Presenting goes into a window of platform/window (PresentPixelsToWindow);
// the adapter's display mode and mode list come from that window layer's
// desktop (GetSystemMetrics, GetDeviceCaps, EnumDisplaySettingsA).
//
// Colour arithmetic of the software renderer (what its pixel-exact tests expect):
// - Texels and render-target pixels widen to 8 bits per channel by bit
//   replication (5 bits v -> v << 3 | v >> 2, 6 bits v -> v << 2 | v >> 4,
//   4 bits v -> v * 17, 1 bit -> 0 or 255); formats without alpha read alpha 255.
//   DXT blocks decode as the image operations decode them (platform/codec/dxt_block.h:
//   truncating divisions), premultiplied DXT2 and DXT4 colour as stored.
// - Results narrow by rounding (c * (2^n - 1) + 127) / 255; the spare bits of
//   X8R8G8B8 and X1R5G5B5 are always written as ones; no dithering.
// - A product of two 8-bit values is (a * b + 127) / 255; blending computes
//   src * srcFactor +/- dst * dstFactor in one sum and rounds once: clamp((sum + 127) / 255).
// - Linear filtering quantises the sub-texel position to 1/256; anisotropic
//   filtering is linear filtering; point sampling takes the texel under the sample.
// - Gouraud colours interpolate in floating point and round to 8 bits per pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/com/com.h"
#include "platform/window/window.h"

namespace zb::d3d9 {
using win32::GetDeviceCaps;
using win32::HWND;
using win32::POINT;
using win32::RECT;

// ---------------------------------------------------------------- basic types and results
using namespace com;
using D3DCOLOR = uint32_t;  // 0xAARRGGBB

constexpr HRESULT D3D_OK = 0;
constexpr HRESULT MakeD3DResult(uint32_t code) { return static_cast<HRESULT>(0x88760000u | code); }
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DResult(2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeD3DResult(2073);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeD3DResult(2087);
constexpr HRESULT D3DERR_NOTFOUND = MakeD3DResult(2150);
constexpr HRESULT D3DERR_MOREDATA = MakeD3DResult(2151);
constexpr HRESULT D3DERR_DEVICELOST = MakeD3DResult(2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DResult(2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DResult(2154);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeD3DResult(2155);
constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DResult(2156);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DResult(380);
constexpr HRESULT D3DERR_WASSTILLDRAWING = MakeD3DResult(540);

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

// ---------------------------------------------------------------- formats, pools, usages
enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = MakeFourCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = MakeFourCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
    D3DFMT_YV12 = MakeFourCC('Y', 'V', '1', '2'),  // Y plane, then V (half pitch, half height), then U
    D3DFMT_YUY2 = MakeFourCC('Y', 'U', 'Y', '2'),  // Y0 U Y1 V per pair of pixels
    D3DFMT_UYVY = MakeFourCC('U', 'Y', 'V', 'Y'),  // U Y0 V Y1 per pair of pixels
};

enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };

constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x1, D3DUSAGE_DEPTHSTENCIL = 0x2, D3DUSAGE_DYNAMIC = 0x200,
                   D3DUSAGE_AUTOGENMIPMAP = 0x400;

enum D3DRESOURCETYPE : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };

enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3, D3DDEVTYPE_NULLREF = 4 };

constexpr uint32_t D3DADAPTER_DEFAULT = 0;

// CreateDevice behaviour flags.
constexpr uint32_t D3DCREATE_FPU_PRESERVE = 0x2, D3DCREATE_MULTITHREADED = 0x4, D3DCREATE_PUREDEVICE = 0x10,
                   D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20, D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
                   D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

// LockRect flags.
constexpr uint32_t D3DLOCK_READONLY = 0x10, D3DLOCK_DISCARD = 0x2000, D3DLOCK_NOOVERWRITE = 0x1000,
                   D3DLOCK_NOSYSLOCK = 0x800, D3DLOCK_DONOTWAIT = 0x4000;

// Clear flags.
constexpr uint32_t D3DCLEAR_TARGET = 0x1, D3DCLEAR_ZBUFFER = 0x2, D3DCLEAR_STENCIL = 0x4;

// ---------------------------------------------------------------- presentation
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };
enum D3DBACKBUFFER_TYPE : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };

constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0x0, D3DPRESENT_INTERVAL_ONE = 0x1, D3DPRESENT_INTERVAL_TWO = 0x2,
                   D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
constexpr uint32_t D3DPRESENT_RATE_DEFAULT = 0;

struct D3DPRESENT_PARAMETERS {
    uint32_t BackBufferWidth;    // 0 in a window: the window's client width
    uint32_t BackBufferHeight;   // 0 in a window: the client height
    D3DFORMAT BackBufferFormat;  // D3DFMT_UNKNOWN in a window: the desktop's format
    uint32_t BackBufferCount;    // 0 counts as 1
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;  // null: the focus window of CreateDevice
    int32_t Windowed;
    int32_t EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t PresentationInterval;  // IMMEDIATE, or DEFAULT / ONE: wait for the display clock's next 1/60 s
};

struct D3DDISPLAYMODE {
    uint32_t Width;
    uint32_t Height;
    uint32_t RefreshRate;
    D3DFORMAT Format;
};

struct D3DRASTER_STATUS {
    int32_t InVBlank;
    uint32_t ScanLine;
};

struct D3DLOCKED_RECT {
    int32_t Pitch;  // bytes from one row to the next (for DXT: one row of 4x4 blocks; for YV12: the Y plane)
    void* pBits;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t Width;
    uint32_t Height;
};

struct D3DRECT {
    int32_t x1, y1, x2, y2;
};

struct D3DVIEWPORT9 {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};

// ---------------------------------------------------------------- adapter identity and capabilities
constexpr size_t MAX_DEVICE_IDENTIFIER_STRING = 512;

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[MAX_DEVICE_IDENTIFIER_STRING];
    char Description[MAX_DEVICE_IDENTIFIER_STRING];
    char DeviceName[32];
    int64_t DriverVersion;
    uint32_t VendorId, DeviceId, SubSysId, Revision;
    GUID DeviceIdentifier;
    uint32_t WHQLLevel;
};

struct D3DVSHADERCAPS2_0 {
    uint32_t Caps;
    int32_t DynamicFlowControlDepth, NumTemps, StaticFlowControlDepth;
};
struct D3DPSHADERCAPS2_0 {
    uint32_t Caps;
    int32_t DynamicFlowControlDepth, NumTemps, StaticFlowControlDepth, NumInstructionSlots;
};

struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps, Caps2, Caps3;
    uint32_t PresentationIntervals;
    uint32_t CursorCaps;
    uint32_t DevCaps;
    uint32_t PrimitiveMiscCaps;
    uint32_t RasterCaps;
    uint32_t ZCmpCaps;
    uint32_t SrcBlendCaps;
    uint32_t DestBlendCaps;
    uint32_t AlphaCmpCaps;
    uint32_t ShadeCaps;
    uint32_t TextureCaps;
    uint32_t TextureFilterCaps;
    uint32_t CubeTextureFilterCaps;
    uint32_t VolumeTextureFilterCaps;
    uint32_t TextureAddressCaps;
    uint32_t VolumeTextureAddressCaps;
    uint32_t LineCaps;
    uint32_t MaxTextureWidth, MaxTextureHeight;
    uint32_t MaxVolumeExtent;
    uint32_t MaxTextureRepeat;
    uint32_t MaxTextureAspectRatio;
    uint32_t MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft, GuardBandTop, GuardBandRight, GuardBandBottom;
    float ExtentsAdjust;
    uint32_t StencilCaps;
    uint32_t FVFCaps;
    uint32_t TextureOpCaps;
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t VertexProcessingCaps;
    uint32_t MaxActiveLights;
    uint32_t MaxUserClipPlanes;
    uint32_t MaxVertexBlendMatrices;
    uint32_t MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    uint32_t MaxPrimitiveCount;
    uint32_t MaxVertexIndex;
    uint32_t MaxStreams;
    uint32_t MaxStreamStride;
    uint32_t VertexShaderVersion;
    uint32_t MaxVertexShaderConst;
    uint32_t PixelShaderVersion;
    float PixelShader1xMaxValue;
    uint32_t DevCaps2;
    float MaxNpatchTessellationLevel;
    uint32_t Reserved5;
    uint32_t MasterAdapterOrdinal;
    uint32_t AdapterOrdinalInGroup;
    uint32_t NumberOfAdaptersInGroup;
    uint32_t DeclTypes;
    uint32_t NumSimultaneousRTs;
    uint32_t StretchRectFilterCaps;
    D3DVSHADERCAPS2_0 VS20Caps;
    D3DPSHADERCAPS2_0 PS20Caps;
    uint32_t VertexTextureFilterCaps;
    uint32_t MaxVShaderInstructionsExecuted;
    uint32_t MaxPShaderInstructionsExecuted;
    uint32_t MaxVertexShader30InstructionSlots;
    uint32_t MaxPixelShader30InstructionSlots;
};

constexpr uint32_t D3DVS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
constexpr uint32_t D3DPS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }

constexpr uint32_t D3DCAPS2_FULLSCREENGAMMA = 0x20000, D3DCAPS2_DYNAMICTEXTURES = 0x20000000;
constexpr uint32_t D3DCAPS3_COPY_TO_VIDMEM = 0x100, D3DCAPS3_COPY_TO_SYSTEMMEM = 0x200;
constexpr uint32_t D3DCURSORCAPS_COLOR = 0x1;
constexpr uint32_t D3DDEVCAPS_EXECUTESYSTEMMEMORY = 0x10, D3DDEVCAPS_TLVERTEXSYSTEMMEMORY = 0x40,
                   D3DDEVCAPS_TEXTURESYSTEMMEMORY = 0x100, D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x400,
                   D3DDEVCAPS_CANRENDERAFTERFLIP = 0x800, D3DDEVCAPS_DRAWPRIMITIVES2 = 0x2000,
                   D3DDEVCAPS_DRAWPRIMITIVES2EX = 0x8000, D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000,
                   D3DDEVCAPS_HWRASTERIZATION = 0x80000;
constexpr uint32_t D3DPMISCCAPS_MASKZ = 0x2, D3DPMISCCAPS_CULLNONE = 0x10, D3DPMISCCAPS_CULLCW = 0x20,
                   D3DPMISCCAPS_CULLCCW = 0x40, D3DPMISCCAPS_COLORWRITEENABLE = 0x80, D3DPMISCCAPS_CLIPTLVERTS = 0x200,
                   D3DPMISCCAPS_TSSARGTEMP = 0x400, D3DPMISCCAPS_BLENDOP = 0x800,
                   D3DPMISCCAPS_SEPARATEALPHABLEND = 0x20000;
constexpr uint32_t D3DPRASTERCAPS_DITHER = 0x1, D3DPRASTERCAPS_ZTEST = 0x10, D3DPRASTERCAPS_FOGVERTEX = 0x80,
                   D3DPRASTERCAPS_FOGTABLE = 0x100, D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000,
                   D3DPRASTERCAPS_ANISOTROPY = 0x20000, D3DPRASTERCAPS_SCISSORTEST = 0x1000000;
constexpr uint32_t D3DPCMPCAPS_NEVER = 0x1, D3DPCMPCAPS_LESS = 0x2, D3DPCMPCAPS_EQUAL = 0x4,
                   D3DPCMPCAPS_LESSEQUAL = 0x8, D3DPCMPCAPS_GREATER = 0x10, D3DPCMPCAPS_NOTEQUAL = 0x20,
                   D3DPCMPCAPS_GREATEREQUAL = 0x40, D3DPCMPCAPS_ALWAYS = 0x80;
constexpr uint32_t D3DPBLENDCAPS_ZERO = 0x1, D3DPBLENDCAPS_ONE = 0x2, D3DPBLENDCAPS_SRCCOLOR = 0x4,
                   D3DPBLENDCAPS_INVSRCCOLOR = 0x8, D3DPBLENDCAPS_SRCALPHA = 0x10, D3DPBLENDCAPS_INVSRCALPHA = 0x20,
                   D3DPBLENDCAPS_DESTALPHA = 0x40, D3DPBLENDCAPS_INVDESTALPHA = 0x80, D3DPBLENDCAPS_DESTCOLOR = 0x100,
                   D3DPBLENDCAPS_INVDESTCOLOR = 0x200, D3DPBLENDCAPS_SRCALPHASAT = 0x400,
                   D3DPBLENDCAPS_BOTHSRCALPHA = 0x800, D3DPBLENDCAPS_BOTHINVSRCALPHA = 0x1000,
                   D3DPBLENDCAPS_BLENDFACTOR = 0x2000;
constexpr uint32_t D3DPSHADECAPS_COLORGOURAUDRGB = 0x8, D3DPSHADECAPS_SPECULARGOURAUDRGB = 0x200,
                   D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x4000, D3DPSHADECAPS_FOGGOURAUD = 0x80000;
constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1, D3DPTEXTURECAPS_POW2 = 0x2, D3DPTEXTURECAPS_ALPHA = 0x4,
                   D3DPTEXTURECAPS_SQUAREONLY = 0x20, D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100,
                   D3DPTEXTURECAPS_MIPMAP = 0x4000;
constexpr uint32_t D3DPTFILTERCAPS_MINFPOINT = 0x100, D3DPTFILTERCAPS_MINFLINEAR = 0x200,
                   D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400, D3DPTFILTERCAPS_MIPFPOINT = 0x10000,
                   D3DPTFILTERCAPS_MIPFLINEAR = 0x20000, D3DPTFILTERCAPS_MAGFPOINT = 0x1000000,
                   D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000, D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000;
constexpr uint32_t D3DPTADDRESSCAPS_WRAP = 0x1, D3DPTADDRESSCAPS_MIRROR = 0x2, D3DPTADDRESSCAPS_CLAMP = 0x4,
                   D3DPTADDRESSCAPS_BORDER = 0x8, D3DPTADDRESSCAPS_INDEPENDENTUV = 0x10,
                   D3DPTADDRESSCAPS_MIRRORONCE = 0x20;
constexpr uint32_t D3DLINECAPS_TEXTURE = 0x1, D3DLINECAPS_ZTEST = 0x2, D3DLINECAPS_BLEND = 0x4,
                   D3DLINECAPS_ALPHACMP = 0x8, D3DLINECAPS_FOG = 0x10;
constexpr uint32_t D3DTEXOPCAPS_DISABLE = 0x1, D3DTEXOPCAPS_SELECTARG1 = 0x2, D3DTEXOPCAPS_SELECTARG2 = 0x4,
                   D3DTEXOPCAPS_MODULATE = 0x8, D3DTEXOPCAPS_MODULATE2X = 0x10, D3DTEXOPCAPS_MODULATE4X = 0x20,
                   D3DTEXOPCAPS_ADD = 0x40, D3DTEXOPCAPS_ADDSIGNED = 0x80, D3DTEXOPCAPS_ADDSIGNED2X = 0x100,
                   D3DTEXOPCAPS_SUBTRACT = 0x200, D3DTEXOPCAPS_ADDSMOOTH = 0x400,
                   D3DTEXOPCAPS_BLENDDIFFUSEALPHA = 0x800, D3DTEXOPCAPS_BLENDTEXTUREALPHA = 0x1000,
                   D3DTEXOPCAPS_BLENDFACTORALPHA = 0x2000, D3DTEXOPCAPS_BLENDCURRENTALPHA = 0x8000;
constexpr uint32_t D3DFVFCAPS_TEXCOORDCOUNTMASK = 0xFFFF;
constexpr uint32_t D3DDTCAPS_UBYTE4 = 0x1;

// ---------------------------------------------------------------- render states
enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_WRAP0 = 128,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_POINTSIZE = 154,
    D3DRS_POINTSIZE_MIN = 155,
    D3DRS_POINTSPRITEENABLE = 156,
    D3DRS_POINTSCALEENABLE = 157,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_POINTSIZE_MAX = 166,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_ANTIALIASEDLINEENABLE = 176,
    D3DRS_BLENDFACTOR = 193,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};
constexpr uint32_t D3D_RENDER_STATE_COUNT = 210;  // states are numbered below this

enum D3DZBUFFERTYPE : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DCMPFUNC : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
    D3DBLEND_BLENDFACTOR = 14,
    D3DBLEND_INVBLENDFACTOR = 15,
};
enum D3DBLENDOP : uint32_t {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};
enum D3DFOGMODE : uint32_t { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
enum D3DMATERIALCOLORSOURCE : uint32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };
constexpr uint32_t D3DCOLORWRITEENABLE_RED = 0x1, D3DCOLORWRITEENABLE_GREEN = 0x2, D3DCOLORWRITEENABLE_BLUE = 0x4,
                   D3DCOLORWRITEENABLE_ALPHA = 0x8;

// ---------------------------------------------------------------- texture-stage states
constexpr uint32_t D3D_MAX_TEXTURE_STAGES = 8;

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
    D3DTSS_CONSTANT = 32,
};
constexpr uint32_t D3D_TEXTURE_STAGE_STATE_COUNT = 33;

enum D3DTEXTUREOP : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
};

// Texture-stage arguments: a source in the low bits, modifiers above.
constexpr uint32_t D3DTA_SELECTMASK = 0x0F, D3DTA_DIFFUSE = 0x00, D3DTA_CURRENT = 0x01, D3DTA_TEXTURE = 0x02,
                   D3DTA_TFACTOR = 0x03, D3DTA_SPECULAR = 0x04, D3DTA_TEMP = 0x05, D3DTA_CONSTANT = 0x06,
                   D3DTA_COMPLEMENT = 0x10, D3DTA_ALPHAREPLICATE = 0x20;
constexpr uint32_t D3DTSS_TCI_PASSTHRU = 0x0;
constexpr uint32_t D3DTTFF_DISABLE = 0;

// ---------------------------------------------------------------- sampler states
enum D3DSAMPLERSTATETYPE : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,  // a float's bits
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
    D3DSAMP_ELEMENTINDEX = 12,
    D3DSAMP_DMAPOFFSET = 13,
};
constexpr uint32_t D3D_SAMPLER_STATE_COUNT = 14;

enum D3DTEXTUREADDRESS : uint32_t {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};
enum D3DTEXTUREFILTERTYPE : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
    D3DTEXF_PYRAMIDALQUAD = 6,
    D3DTEXF_GAUSSIANQUAD = 7,
};

// ---------------------------------------------------------------- vertices and primitives
constexpr uint32_t D3DFVF_XYZ = 0x002, D3DFVF_XYZRHW = 0x004, D3DFVF_XYZB1 = 0x006, D3DFVF_XYZB2 = 0x008,
                   D3DFVF_XYZB3 = 0x00A, D3DFVF_XYZB4 = 0x00C, D3DFVF_XYZB5 = 0x00E, D3DFVF_POSITION_MASK = 0x400E,
                   D3DFVF_NORMAL = 0x010, D3DFVF_PSIZE = 0x020, D3DFVF_DIFFUSE = 0x040, D3DFVF_SPECULAR = 0x080,
                   D3DFVF_TEXCOUNT_MASK = 0xF00, D3DFVF_TEXCOUNT_SHIFT = 8, D3DFVF_TEX0 = 0x000, D3DFVF_TEX1 = 0x100,
                   D3DFVF_TEX2 = 0x200, D3DFVF_TEX3 = 0x300, D3DFVF_TEX4 = 0x400, D3DFVF_TEX5 = 0x500,
                   D3DFVF_TEX6 = 0x600, D3DFVF_TEX7 = 0x700, D3DFVF_TEX8 = 0x800;
// Size of texture coordinate set i: 0 = two floats (the default), 1 = three, 2 = four, 3 = one.
constexpr uint32_t D3DFVF_TEXCOORDSIZE1(uint32_t i) { return 3u << (i * 2 + 16); }
constexpr uint32_t D3DFVF_TEXCOORDSIZE2(uint32_t) { return 0u; }
constexpr uint32_t D3DFVF_TEXCOORDSIZE3(uint32_t i) { return 1u << (i * 2 + 16); }
constexpr uint32_t D3DFVF_TEXCOORDSIZE4(uint32_t i) { return 2u << (i * 2 + 16); }

enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DDECLTYPE : uint8_t {
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    D3DDECLTYPE_UNUSED = 17,
};
enum D3DDECLMETHOD : uint8_t { D3DDECLMETHOD_DEFAULT = 0 };
enum D3DDECLUSAGE : uint8_t {
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_TESSFACTOR = 8,
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
    D3DDECLUSAGE_DEPTH = 12,
    D3DDECLUSAGE_SAMPLE = 13,
};
struct D3DVERTEXELEMENT9 {
    uint16_t Stream;
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    uint8_t UsageIndex;
};
constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

// ---------------------------------------------------------------- transforms, material, lights
enum D3DTRANSFORMSTATETYPE : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_TEXTURE0 = 16,
    D3DTS_WORLD = 256,
};
struct D3DMATRIX {
    float m[4][4];
};
struct D3DCOLORVALUE {
    float r, g, b, a;
};
struct D3DVECTOR {
    float x, y, z;
};
struct D3DMATERIAL9 {
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power;
};
enum D3DLIGHTTYPE : uint32_t { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };
struct D3DLIGHT9 {
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse, Specular, Ambient;
    D3DVECTOR Position, Direction;
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};

// ---------------------------------------------------------------- objects
class IDirect3DDevice9;

// Every object is an IUnknown (platform/com/com.h): AddRef and Release return the new count; an object is
// freed when its count reaches 0. QueryInterface answers IUnknown only.
class IDirect3DResource9 : public IUnknown {
public:
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;  // adds a reference
    virtual D3DRESOURCETYPE GetType() = 0;
};

// A rectangle of pixels: a texture level, a render target, the back buffer, a
// depth-stencil surface or an off-screen plain surface. A texture's level
// surface shares the texture's reference count, as in Direct3D 9.
class IDirect3DSurface9 : public IDirect3DResource9 {
public:
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // rect null: the whole surface. Fails with D3DERR_INVALIDCALL for render-target textures, render
    // targets made not lockable, a back buffer without D3DPRESENTFLAG_LOCKABLE_BACKBUFFER, depth formats
    // other than D16_LOCKABLE, a surface already locked, or a rectangle outside (or, for DXT, not on 4x4 blocks).
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9 {
public:
    virtual uint32_t GetLevelCount() = 0;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
    virtual HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) = 0;  // adds a reference
    virtual HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) = 0;
    virtual HRESULT UnlockRect(uint32_t level) = 0;
};

class IDirect3DSwapChain9 : public IUnknown {
public:
    // source / destination null: the whole back buffer / the whole client area; window null: the device window.
    // region and flags are accepted and ignored. D3DERR_DEVICELOST while the device is lost.
    virtual HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion,
                            uint32_t flags) = 0;
    virtual HRESULT GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetRasterStatus(D3DRASTER_STATUS* status) = 0;
    virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) = 0;
};

// Shader objects and declarations are kept but never run: the adapter reports no shader model.
class IDirect3DVertexShader9 : public IUnknown {};
class IDirect3DPixelShader9 : public IUnknown {};
class IDirect3DVertexDeclaration9 : public IUnknown {};

class IDirect3D9;

class IDirect3DDevice9 : public IUnknown {
public:
    // D3D_OK, D3DERR_DEVICELOST while lost, D3DERR_DEVICENOTRESET once it may be Reset.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual uint32_t GetAvailableTextureMem() = 0;
    virtual HRESULT GetDirect3D(IDirect3D9** direct3D) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) = 0;
    // Brings a lost device back: every D3DPOOL_DEFAULT resource must have been released first.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion) = 0;
    virtual HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetRasterStatus(uint32_t swapChain, D3DRASTER_STATUS* status) = 0;
    virtual HRESULT SetDialogBoxMode(int32_t enable) = 0;
    virtual HRESULT GetSwapChain(uint32_t index, IDirect3DSwapChain9** swapChain) = 0;
    virtual uint32_t GetNumberOfSwapChains() = 0;

    // Resources. sharedHandle must be null.
    virtual HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** texture, void** sharedHandle) = 0;
    virtual HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                       D3DMULTISAMPLE_TYPE multiSample, uint32_t multiSampleQuality, int32_t lockable,
                                       IDirect3DSurface9** surface, void** sharedHandle) = 0;
    virtual HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, uint32_t multiSampleQuality,
                                              int32_t discard, IDirect3DSurface9** surface, void** sharedHandle) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, void** sharedHandle) = 0;
    // From a D3DPOOL_SYSTEMMEM surface into a D3DPOOL_DEFAULT one of the same format, without scaling.
    virtual HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                  const POINT* destinationPoint) = 0;
    // Copies a render target into a D3DPOOL_SYSTEMMEM surface of the same size and format.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) = 0;
    // Between D3DPOOL_DEFAULT surfaces: scaling (point or linear), format conversion, YUV to RGB
    // (Y' = 1.164 (Y - 16), R = Y' + 1.596 (V - 128), G = Y' - 0.391 (U - 128) - 0.813 (V - 128),
    // B = Y' + 2.018 (U - 128), in 14-bit fixed point truncated toward zero and clamped).
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                                const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter) = 0;
    // Fills a D3DPOOL_DEFAULT render target or off-screen surface; colour converted to its format.
    virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) = 0;

    // Targets. SetRenderTarget resets the viewport and the scissor rectangle to the whole target.
    virtual HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) = 0;  // adds a reference
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;  // D3DERR_NOTFOUND when none

    // Drawing. Draw calls outside BeginScene / EndScene are refused (D3DERR_INVALIDCALL).
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Within the viewport (and the scissor rectangle while its test is on), intersected with the rectangles.
    virtual HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                          uint32_t stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
    virtual HRESULT SetLight(uint32_t index, const D3DLIGHT9* light) = 0;
    virtual HRESULT GetLight(uint32_t index, D3DLIGHT9* light) = 0;
    virtual HRESULT LightEnable(uint32_t index, int32_t enable) = 0;
    virtual HRESULT GetLightEnable(uint32_t index, int32_t* enable) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) = 0;
    virtual HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture9** texture) = 0;  // adds a reference
    virtual HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) = 0;
    virtual HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) = 0;
    virtual HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) = 0;
    virtual HRESULT GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value) = 0;
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    virtual HRESULT GetScissorRect(RECT* rect) = 0;
    // Pre-transformed vertices (D3DFVF_XYZRHW) only; other position kinds give D3DERR_INVALIDCALL.
    virtual HRESULT SetFVF(uint32_t fvf) = 0;
    virtual HRESULT GetFVF(uint32_t* fvf) = 0;
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) = 0;
    // indexFormat D3DFMT_INDEX16 or D3DFMT_INDEX32; indices are relative to the start of the vertices.
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minVertexIndex, uint32_t vertexCount,
                                           uint32_t primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                           const void* vertices, uint32_t stride) = 0;

    // Shaders: created, kept and returned, never run.
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT CreateVertexShader(const uint32_t* function, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT GetVertexShader(IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT SetVertexShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) = 0;
    virtual HRESULT GetVertexShaderConstantF(uint32_t startRegister, float* data, uint32_t count) = 0;
    virtual HRESULT CreatePixelShader(const uint32_t* function, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT GetPixelShader(IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) = 0;
    virtual HRESULT GetPixelShaderConstantF(uint32_t startRegister, float* data, uint32_t count) = 0;

    // Not in Direct3D 9: makes the device lost, as a full-screen switch away or a driver reset would,
    // so that the restore paths can be tested. Present then fails with D3DERR_DEVICELOST and
    // TestCooperativeLevel answers D3DERR_DEVICENOTRESET until Reset (or until the device is released
    // and a new one made); every other call goes on working.
    virtual void SimulateDeviceLoss() = 0;
};

// The adapter (adapter 0 only, device type D3DDEVTYPE_HAL only).
class IDirect3D9 : public IUnknown {
public:
    virtual uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // Display modes of the desktop in this format (X8R8G8B8: 32-bit modes, R5G6B5: 16-bit modes).
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, int32_t windowed) = 0;
    // D3D_OK when a resource of that kind, usage and format can be made, else D3DERR_NOTAVAILABLE.
    virtual HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                               int32_t windowed, D3DMULTISAMPLE_TYPE multiSample,
                                               uint32_t* qualityLevels) = 0;
    virtual HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    // Full screen changes the desktop's display mode (ChangeDisplaySettingsA) until the device is freed.
    virtual HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow, uint32_t behaviorFlags,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;
};

constexpr uint32_t D3D_SDK_VERSION = 32;
using Direct3DCreate9Function = IDirect3D9* (*)(uint32_t sdkVersion);

// ---------------------------------------------------------------- the DirectDraw role: vertical blank
constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DDERR_ALREADYINITIALIZED = MakeD3DResult(5);
constexpr HRESULT DDERR_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr uint32_t DDSCL_FULLSCREEN = 0x1, DDSCL_NORMAL = 0x8, DDSCL_EXCLUSIVE = 0x10, DDSCL_FPUPRESERVE = 0x1000;
constexpr uint32_t DDWAITVB_BLOCKBEGIN = 0x1, DDWAITVB_BLOCKBEGINEVENT = 0x2, DDWAITVB_BLOCKEND = 0x4;

// The display clock's vertical blank: a blank begins at every 1/60-second boundary of the clock and
// lasts a twentieth of the period. The same clock paces Present with D3DPRESENT_INTERVAL_ONE.
// The public header names it (GetDirectDrawObject) as an opaque type.
class IDirectDraw7 : public IUnknown {
public:
    virtual HRESULT Initialize(const void* guid) = 0;  // guid must be null
    virtual HRESULT SetCooperativeLevel(HWND window, uint32_t flags) = 0;
    // DDWAITVB_BLOCKBEGIN: returns when the next blank begins; DDWAITVB_BLOCKEND: when the current or next ends.
    virtual HRESULT WaitForVerticalBlank(uint32_t flags, void* event) = 0;
    virtual HRESULT GetVerticalBlankStatus(int32_t* inVerticalBlank) = 0;
    virtual HRESULT GetScanLine(uint32_t* scanLine) = 0;
};

// ---------------------------------------------------------------- loading a renderer
// The "d3d9.dll" role. LoadRenderModule("d3d9.dll") loads the back end that ZBLIB_RENDER names (default:
// the first of the table, "software"); null when the name is not "d3d9.dll" or ZBLIB_RENDER names no back end.
struct RenderModule;
RenderModule* LoadRenderModule(const char* fileName);
// "Direct3DCreate9" gives a Direct3DCreate9Function; other names give null.
void* GetRenderModuleProc(RenderModule* module, const char* procName);
void FreeRenderModule(RenderModule* module);
// The CoCreateInstance(CLSID_DirectDraw7) role: a DirectDraw object of the same back end, to Initialize.
HRESULT CreateDirectDrawObject(IDirectDraw7** directDraw);
// The back end LoadRenderModule would load ("software"), or null.
const char* GetRenderBackendName();

// ---------------------------------------------------------------- settings for tests and tools
// What the adapter reports and accepts. Read whenever a Direct3D object answers, so a test sets them
// before the call it wants to change. ResetRenderAdapterSettings puts back the defaults shown.
constexpr int RENDER_MAX_REFUSED_FORMATS = 16;
struct RenderFormatList {
    int count;
    D3DFORMAT formats[RENDER_MAX_REFUSED_FORMATS];
};
struct RenderAdapterSettings {
    uint32_t maxTextureWidth = 2048;
    uint32_t maxTextureHeight = 2048;
    // Reported in D3DCAPS9 and obeyed: with D3DPTEXTURECAPS_SQUAREONLY, CreateTexture refuses non-square sizes.
    uint32_t textureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
    uint32_t primitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                                 D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_CLIPTLVERTS |
                                 D3DPMISCCAPS_TSSARGTEMP | D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_SEPARATEALPHABLEND;
    // No shader model: the library runs its fixed-function paths.
    uint32_t vertexShaderVersion = D3DVS_VERSION(0, 0);
    uint32_t pixelShaderVersion = D3DPS_VERSION(0, 0);
    // Formats that CheckDeviceFormat answers D3DERR_NOTAVAILABLE for and creation refuses:
    RenderFormatList refusedTextureFormats = {};       // textures without D3DUSAGE_RENDERTARGET
    RenderFormatList refusedRenderTargetFormats = {};  // render targets and render-target textures
    RenderFormatList refusedDepthFormats = {};         // depth-stencil surfaces, CheckDepthStencilMatch
    RenderFormatList refusedSurfaceFormats = {};       // off-screen plain surfaces
    uint32_t refusedVertexProcessing = 0;              // D3DCREATE_*_VERTEXPROCESSING flags that CreateDevice refuses
    int refuseDevice = 0;                              // CreateDevice fails with D3DERR_NOTAVAILABLE
    int hideCreateEntry = 0;                           // GetRenderModuleProc finds no "Direct3DCreate9"
    int refuseDirect3D = 0;                            // Direct3DCreate9 returns null
    int refuseDirectDraw = 0;                          // CreateDirectDrawObject fails
    int refuseDirectDrawInitialize = 0;                // IDirectDraw7::Initialize fails
    D3DFORMAT displayFormat = D3DFMT_UNKNOWN;          // D3DFMT_UNKNOWN: from the desktop's bits per pixel
    int disableFastPaths = 0;  // every primitive through the general rasteriser (to compare results)
    int vectorLevel = 2;       // the fast paths' vector code at most: 2 AVX2, 1 SSE2, 0 none (to compare results)
};
void GetRenderAdapterSettings(RenderAdapterSettings* settings);
void SetRenderAdapterSettings(const RenderAdapterSettings* settings);
void ResetRenderAdapterSettings();

// What the rasteriser has done since the process started: rectangles drawn by the fast paths,
// triangles by the general rasteriser and by the affine span walker (tests check that the fast paths
// are really taken), and the draw and state calls it received.
struct RenderStatistics {
    uint64_t fastRectangles;
    uint64_t generalTriangles;
    uint64_t affineTriangles;
    // Calls made of the device: DrawPrimitiveUP and DrawIndexedPrimitiveUP, and the state setters
    // (SetRenderState, SetTexture, SetTextureStageState, SetSamplerState), so that tests see batching.
    uint64_t drawCalls;
    uint64_t stateCalls;
};
void GetRenderStatistics(RenderStatistics* statistics);

// Objects of the back end alive now (adapters, devices, resources, shaders, DirectDraw objects):
// 0 once everything made has been released.
int GetRenderLiveObjectCount();

// The display clock behind vertical sync: microseconds and a wait until a time. Null restores the real clock
// (CLOCK_MONOTONIC). Tests put in a clock of their own to check pacing without timing anything.
struct RenderDisplayClock {
    uint64_t (*nowMicroseconds)(void* context);
    void (*sleepUntilMicroseconds)(void* context, uint64_t time);
    void* context;
};
void SetRenderDisplayClock(const RenderDisplayClock* clock);
constexpr uint32_t RENDER_DISPLAY_REFRESH_HZ = 60;

}  // namespace zb::d3d9
