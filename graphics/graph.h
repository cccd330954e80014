// Graphs: the drawable images a program holds as handles.
//
// A graph is a rectangle of a shared pixel store (GraphImageSet): in the
// Direct3D mode a set of power-of-two texture tiles, in the software mode one
// MEMIMG. Graphs derived from one image share its set through a reference
// count. Each graph carries the list of draw pieces (the overlap of each tile
// with the graph's rectangle) that the drawing code turns into quads.
//
// Handles: kind 1 in the shape of core/handle_table.h, slots 0 .. 0x7FFF. Used on
// the thread that uses the library.
#pragma once

#include <cstdint>

#include "core/handle_table.h"
#include "image/memimg.h"
#include "image/raster_image.h"
#include "platform/render/render_device.h"

namespace zb {
using d3d9::IDirect3DSurface9;
using d3d9::IDirect3DTexture9;

constexpr int GRAPH_TABLE_SIZE = 0x8000;
constexpr int GRAPH_HANDLE_TYPE = HandleKind(1);

// Software image-set format codes.
constexpr int GRAPH_SOFTWARE_FORMAT_16 = 15;
constexpr int GRAPH_SOFTWARE_FORMAT_16_ALPHA = 16;
constexpr int GRAPH_SOFTWARE_FORMAT_32 = 17;
constexpr int GRAPH_SOFTWARE_FORMAT_32_ALPHA = 18;

struct GraphFormatDescriptor {
    uint8_t texture;       // 1: Direct3D textures, 0: a software MEMIMG
    uint8_t alpha;         // an alpha channel
    uint8_t drawable;      // may be a draw target
    uint8_t systemMemory;  // 1 in the software mode
    uint8_t defaultPool;   // textures in D3DPOOL_DEFAULT, else D3DPOOL_MANAGED
    uint8_t compression;   // 0 none, 1-5 DXT1-DXT5
    uint8_t mipLevels;     // mip levels asked for (0: the device's full chain)
    uint8_t alphaTest;     // one-bit alpha
    uint8_t colorDepth;    // 16 or 32
    uint8_t blendImage;    // used only as a blend source (never set by this library)
    uint8_t palette;       // software mode: stored with a palette
};

struct TextureTile {
    IDirect3DTexture9* texture;
    IDirect3DSurface9* surface;  // level 0
    int x, y;                    // inside the set
    int usedWidth, usedHeight;   // the part of the texture the image covers
    int textureWidth, textureHeight;
};

struct GraphImageSet {
    int references;
    int format;  // Direct3D mode: the graph-format index; software mode: GRAPH_SOFTWARE_FORMAT_*
    GraphFormatDescriptor descriptor;
    uint32_t transparentColor;  // 0x00RRGGBB
    int width, height;
    int mipLevels;
    int tileCount;
    TextureTile* tiles;  // row by row; in the same block as the set
    MEMIMG image;        // software mode
    // A drawable set's system-memory surface the last transfer went through, kept for the next transfer
    // of the same size (a movie graph's every frame); null when there is none.
    IDirect3DSurface9* staging;
};

struct GraphCorner {
    float x, y, u, v;
};

// Corner order: top-left, top-right, bottom-left, bottom-right.
struct GraphDrawPiece {
    int x, y;          // inside the graph
    int tileX, tileY;  // inside the tile's texture
    int width, height;
    GraphCorner corners[4];
    uint8_t onUpperSide[4];  // the corner lies on or above the diagonal from bottom-left to top-right
    TextureTile* tile;
};

// The file a graph's pixels came from, shared by the graphs derived from it.
struct GraphFileName {
    int references;
    char path[1];  // zero-terminated; the block is as long as the path needs
};

struct GraphRecord {
    int checkNumber;
    int handle;
    int* lostFlag;  // set to 1 when the graph is deleted
    GraphImageSet* set;
    int movie;  // the movie feeding the graph, -1 for none
    GraphFileName* fileName;
    int sourceX, sourceY;  // where the graph's pixels lie in the file's image
    int reversed;          // mirrored on loading
    int x, y;              // inside the set
    int width, height;
    int pieceCount;  // Direct3D mode
    GraphDrawPiece* pieces;
    MEMIMG view;  // software mode: the graph's rectangle of the set's image
};

// The settings read when a graph is made (reset with the draw settings, except divided textures).
struct GraphCreationSettings {
    int colorDepth;  // 0: the screen's (32 for graphs with alpha)
    int drawable;
    int alphaTest;
    int alphaChannel;
    int defaultPool;
    int dividedTexturesForbidden;
    uint32_t transparentColor;
};

using GraphTable = HandleTable<GraphRecord, GRAPH_HANDLE_TYPE, GRAPH_TABLE_SIZE>;

extern GraphTable g_graphTable;
extern GraphCreationSettings g_graphCreation;

// ---------------------------------------------------------------- table (graph_table.cpp)
// The record of a valid graph handle, else null.
GraphRecord* LookUpGraph(int handle);
// A new zeroed record in the next slot; a full table or no memory ends the process.
int AllocateGraphHandle();
// Releases the graph: its movie, its share of the image set and of the file name. 0 or -1.
int DeleteGraph(int handle);
// The creation settings back to their defaults (divided textures are left as they are).
void ResetGraphCreationSettings();

// ---------------------------------------------------------------- storage (graph_storage.cpp)
// Sizes of the power-of-two textures that cover `length` pixels; their count, or -1 when more than
// maxSizes textures would be needed.
int SplitTextureSizes(int length, int single, int* sizes, int maxSizes);
// The graph-format index for a descriptor.
int GraphFormatIndexFor(const GraphFormatDescriptor* descriptor);
// Makes the image set and draw pieces of a freshly allocated graph; deletes the graph and
// returns -1 on failure. mipLevels -1: one level.
int CreateGraphStorage(int handle, int width, int height, int alpha, int palette, int compression, int mipLevels);
// Creates the textures of every tile that has none. 0 or -1.
int CreateTileTextures(GraphImageSet* set);
// Builds the draw pieces (or the software view) of the record from its rectangle. 0 or -1.
int BuildGraphDrawPieces(GraphRecord* graph);
// Drops one reference to the set, freeing textures and pixels with the last.
void ReleaseGraphImageSet(GraphImageSet* set);
// Device loss: every tile's texture released; the rebuild makes them anew (empty).
void ReleaseAllGraphTextures();
int RecreateAllGraphTextures();

// ---------------------------------------------------------------- pixels (graph_transfer.cpp)
// Transfers the rectangle (x, y, graph width, graph height) of the image into the graph,
// the alpha image (same size as the image, or null) giving the alpha channel. 0 or -1.
int TransferImageToGraphRecord(GraphRecord* graph, const RasterImage* image, const RasterImage* alpha, int x, int y,
                               int reversed);
// Copies a default-pool surface (a movie's YUV frame, converted on the way) into a drawable graph:
// the surface's pixel (x, y) becomes the graph's pixel (x, y). 0, or -1 when the graph is not drawable
// or the device refuses the copy.
int StretchSurfaceIntoGraph(GraphRecord* graph, IDirect3DSurface9* source);
// A drawable graph's whole picture written in place of a transfer: locks its transfer surface (the graph's
// size) when the graph's texture holds pixels of the `wanted` layout byte for byte (no alpha, no palette).
// 0 with the pixels and pitch, or -1 (nothing locked): the caller transfers an image instead.
int LockGraphTransferSurface(GraphRecord* graph, const PixelLayout* wanted, void** pixels, int* pitch);
// Unlocks the surface and, with `transfer`, copies it into the graph's textures as TransferImageToGraphRecord
// at (0, 0) would. 0 or -1.
int UnlockGraphTransferSurface(GraphRecord* graph, int transfer);
// Releases the system-memory surface a drawable set keeps between transfers, if any.
void ReleaseStagingSurface(GraphImageSet* set);
// Remembers the file (full path) the graph's pixels came from; the previous one is forgotten.
void SetGraphFileName(GraphRecord* graph, const char* fullPath);
void ForgetGraphFileName(GraphRecord* graph);

// ---------------------------------------------------------------- restore (graph_create.cpp)
// Calls the restore callback (the library's own RestoreGraphsFromFiles unless a program set one).
void CallGraphRestoreCallback();

}  // namespace zb
