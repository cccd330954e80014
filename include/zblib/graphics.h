// zblib public functions: the screen, graphs and drawing. Include "zblib.h".
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- graphics
// The screen is drawn by a Direct3D-9-style device, or, when none can be made or
// hardware drawing is switched off, in software into an image copied to the window.
int SetUseHardwareDrawing(int flag);  // before InitializeLibrary (-1 once it runs); 1 by default
int GetUseHardwareDrawing();
int SetWaitForVerticalSync(int flag);  // 1 by default: each flip waits for the display's next frame
int GetWaitForVerticalSync();
int GetScreenSize(int* width, int* height);  // 640 x 480 unless set; null pointers skipped
// The depth SetScreenColorDepth set (16 unless set); in a window, from the start on the desktop's depth (32 on most).
int GetScreenColorDepth();
// Before InitializeLibrary (-1 once it runs); the window's client area follows the size (times its scale).
int SetScreenSize(int width, int height);  // 1 to 8192 each; else -1
int SetScreenColorDepth(int depth);        // 16 or 32; else -1
int GetDisplayRefreshRate();               // the display's refresh rate in Hz now, -1 when unknown
// The size as the program sees it (320 x 240 while a 640 x 480 screen stands in for it).
int GetScreenMode(int* width, int* height, int* colorDepth);

struct DisplayModeEntry {
    int width;
    int height;
    int bitsPerPixel;
    int refreshRate;
};
// Modes of the primary display with more than 15 bits per pixel.
int GetDisplayModeCount();
DisplayModeEntry GetDisplayModeEntry(int index);  // all four fields -1 for an index out of range

// The drawing device's vertical-blank object, opaque to programs (inside the library's namespace, so it never
// meets the system's own type of that name).
namespace zb::d3d9 {
class IDirectDraw7;
}  // namespace zb::d3d9
zb::d3d9::IDirectDraw7* GetDirectDrawObject();  // null when there is none
int EnableDialogBoxMode(int flag);

// ---------------------------------------------------------------- graphs
// A graph is an image the library can draw (and, when made drawable, draw into), held as a
// handle. Handles that are stale, of another kind or negative get -1 from every function.
struct RasterImage;  // the library's in-memory image (image/raster_image.h)

int CreateBlankGraph(int width, int height);  // an empty graph (alpha by SetCreateGraphAlpha); handle or -1
// A graph of the image's size holding its pixels, the alpha image (same size, or null) giving alpha. Handle or -1.
int CreateGraphFromImage(const RasterImage* image, const RasterImage* alpha);
// Loads an image file (BMP, JPEG, PNG, TGA, DDS, raw BGRA; "_a" companion for alpha), mirrored when
// reversed; a file that is no image is opened as a movie, one that begins as an image but cannot be read is
// refused as damaged. flag has no effect. Handle or -1.
int LoadGraphFromFile(const char* fileName, int flag, int reversed, int movieOption);
// An image file's bytes (and nothing else) into a graph of the image's size. 0 / -1.
int LoadGraphFromMemory(const void* fileImage, int size, int graph);
// Images of exactly the graph's size into the graph. 0 / -1.
int ReplaceGraphImage(const RasterImage* image, const RasterImage* alpha, int graph);
// The rectangle (x, y, graph size) of the image into the graph; reversed is remembered for restoring. 0 / -1.
int TransferImageToGraph(int graph, const RasterImage* image, const RasterImage* alpha, int x, int y, int reversed);
// The same from a DIB section of any variant (and an alpha bitmap, whose red channel is the alpha, or null).
struct DibBitmap;
int TransferBitmapToGraph(int graph, const DibBitmap* bitmap, const DibBitmap* alpha, int x, int y, int reversed);
// A graph sharing a rectangle of another's pixels (cut to it). Handle or -1.
int DeriveGraph(int x, int y, int width, int height, int sourceGraph);
int ReleaseGraph(int graph);                             // 0 / -1; shared pixels stay while others use them
int ReleaseAllGraphs();                                  // every graph; 0
int SetGraphLostNotifier(int graph, int* lostFlag);      // *lostFlag = 0 now and 1 once the graph is deleted; 0 / -1
int QueryGraphSize(int graph, int* width, int* height);  // -2 and -4 give the screen size; 0 / -1
// Called after the device was rebuilt, to refill graphs; null restores the library's own, which reloads
// every graph that came from a file. 0.
int SetGraphRestoreCallback(void (*callback)());
void RestoreGraphsFromFiles();  // reloads every graph that remembers its file

// Settings read when a graph is made (reset at every graphics start, except divided textures).
int SetCreateGraphColorDepth(int depth);  // 0 (default): the screen's (32 with alpha); 16; any other: 32
int GetCreateGraphColorDepth();           // the setting above
int SetCreateDrawableGraph(int flag);     // 1: new graphs can be draw targets
int GetCreateDrawableGraph();             // the setting above
int SetCreateAlphaTestGraph(int flag);    // 1 (default): pixels of the transparent colour (black) become transparent
int GetCreateAlphaTestGraph();            // the setting above
int SetCreateGraphAlpha(int flag);        // 1: CreateBlankGraph makes graphs with an alpha channel
int GetCreateGraphAlpha();                // the setting above
int SetCreateUnmanagedTexture(int flag);  // 1: textures the device does not keep itself
int GetCreateUnmanagedTexture();          // the setting above
int SetUseDividedTextures(int flag);      // 0: a graph gets one texture whenever it fits (default 1)

// ---------------------------------------------------------------- drawing
// Drawing goes into the draw target and is cut to the draw area; it waits while the window is inactive.
// transparent 1: the graph's transparent pixels are not drawn. 0 / -1 (invalid graph).
int BlitGraph(int x, int y, int graph, int transparent);
int StretchBlitGraph(int x1, int y1, int x2, int y2, int graph,
                     int transparent);                          // into the rectangle; x2 < x1 mirrors
int MirrorBlitGraph(int x, int y, int graph, int transparent);  // mirrored left to right
// The part (sourceX, sourceY, width, height) of the graph at (x, y), mirrored on request.
int BlitGraphPart(int x, int y, int sourceX, int sourceY, int width, int height, int graph, int transparent,
                  int mirror);
// The part (sourceX, sourceY, sourceWidth, sourceHeight) stretched into (x1, y1)-(x2, y2); x2 < x1 mirrors.
int StretchBlitGraphPart(int x1, int y1, int x2, int y2, int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                         int graph, int transparent);
// The whole graph on four points: top-left, top-right, bottom-right, bottom-left.
int DrawGraphOnQuad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int graph,
                    int transparent);
// The graph scaled and turned (radians, clockwise on the screen) about its centre, which lands on (x, y).
int DrawGraphRotated(int x, int y, double scale, double angle, int graph, int transparent);
// The same about the graph's point (centerX, centerY), with separate scales, mirrored left to right or top to bottom.
int DrawGraphRotatedEx(double x, double y, double centerX, double centerY, double scaleX, double scaleY, double angle,
                       int graph, int transparent, int mirrorX, int mirrorY);
// A rectangle (right and bottom exclusive) in a display colour, filled or as a one-pixel outline. 0, or -1
// while graphics are not running.
int DrawRectangle(int left, int top, int right, int bottom, uint32_t color, int fill);
uint32_t MakeDisplayColor(int red, int green, int blue);                  // the colour packed in the screen's format
void SplitDisplayColor(uint32_t color, int* red, int* green, int* blue);  // its channels, 0-255

// Blend modes: 0 none, 1 alpha, 2 add, 3 subtract, 4 multiply, 5 add, 6 none, 7 device's, 8 nothing,
// 9 invert, 10 inverted alpha, 11 multiply keeping transparent parts, 12 subtract. parameter 0-255
// (clamped) is the alpha of modes other than 0. 0, or -1 for a mode out of range.
int SelectBlendMode(int mode, int parameter);     // the blend of every drawing from now on
int GetBlendMode(int* mode, int* parameter);      // the current mode and parameter; null pointers skipped; 0
int SetDrawTint(int red, int green, int blue);    // the colour every drawing is multiplied by (255 each: none); 0
int SetFilterMode(int mode);                      // 0 nearest (default), 1 bilinear, other: anisotropic; 0
int GetFilterMode();                              // the current filter mode
int SetClipArea(int x1, int y1, int x2, int y2);  // the draw area, cut to the target (reset by SelectDrawTarget); 0
// A second graph whose pixels drive the blending of every draw, with border and range (0-255); graph -1 for
// none. 0 / -1.
int SelectBlendGraph(int graph, int border, int range);
// Fills a drawable graph (others are left as they are); 0 / -1.
int ClearGraphToColour(int graph, int red, int green, int blue, int alpha);

// ---------------------------------------------------------------- draw targets and the flip
// -2 (or -3, -5) the back screen, shown by PresentScreen; -4 the front screen, shown every 32 ms;
// or a graph made with SetCreateDrawableGraph(1). 0 / -1.
int SelectDrawTarget(int target);
int GetDrawTarget();    // the current target
int ClearDrawTarget();  // the whole target in the background colour; 0 (-1 while graphics are not running)
int PresentScreen();    // shows the frame (after the vertical sync unless switched off); 0 / -1
// Copies the rectangle of the draw target into a graph of exactly its size. 0 / -1.
int GetDrawScreenGraph(int x1, int y1, int x2, int y2, int graph);
