// Making graphs: empty, from an image, from a file (images, or movies through
// the movie subsystem's slots), derived from another graph; replacing their
// pixels; and bringing back the pixels of every graph that remembers its file
// after the device was rebuilt.
#include <cstdio>
#include <cstring>

#include "core/error_text.h"
#include "core/hooks.h"
#include "core/log.h"
#include "core/main_window.h"
#include "file/archive.h"
#include "file/full_path.h"
#include "graphics/graph.h"
#include "graphics/graphics_parts.h"
#include "graphics/graphics_state.h"
#include "image/image_load.h"
#include "image/image_ops.h"
#include "platform/codec/dib.h"
#include "platform/os/os.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Not null at any time: both setters in this file put RestoreGraphsFromFiles where a program gives
// no callback.
void (*g_restoreCallback)() = RestoreGraphsFromFiles;

bool HasAlphaBits(const RasterImage* image) { return image->colorData.alphaWidth != 0; }

// The full path a graph remembers for its file (the name as given when it cannot be made).
void FullPathOf(const char* fileName, char* out, size_t size) {
    if (MakeFullPathAllowingNetwork(fileName, out, size, nullptr) != 0) snprintf(out, size, "%s", fileName);
}

// The movie is opened first because its size and alpha decide the graph's storage. Until it is
// attached to the graph, this function has to close it on failure; afterwards it goes with the
// graph in DeleteGraph.
int CreateMovieGraph(const char* fileName, const char* fullPath, int movieOption) {
    const MovieHooks* movies = g_hooks.movies;
    // Without a movie subsystem the file fails with the same message as a movie that could not be
    // opened.
    if (!movies) return WriteLogFormat("右記のグラフィックファイルのロードに失敗しました：%s \n", fileName);
    int width = 0, height = 0, hasAlpha = 0;
    int movie = movies->openMovie(fullPath, movieOption, &width, &height, &hasAlpha);
    if (movie == -1) return WriteLogFormat("右記のグラフィックファイルのロードに失敗しました：%s \n", fileName);

    // A movie graph is one drawable texture of the screen's depth in the default pool.
    GraphCreationSettings saved = g_graphCreation;
    // CreateGraphStorage reads its settings from this global, so they are replaced for the one
    // call and put back from the saved copy.
    g_graphCreation.colorDepth = ColorDepthOrDefault();
    g_graphCreation.dividedTexturesForbidden = 1;
    g_graphCreation.alphaTest = 0;
    g_graphCreation.defaultPool = 1;
    g_graphCreation.drawable = 1;
    int handle = AllocateGraphHandle();
    // In the Direct3D mode a drawable graph ignores hasAlpha; the software mode makes an alpha
    // channel from it.
    int result = CreateGraphStorage(handle, width, height, hasAlpha, 0, 0, -1);
    // Put back before the result is looked at, so the failure path too leaves the program's
    // settings as they were.
    g_graphCreation = saved;
    if (result != 0) {
        // CreateGraphStorage has already deleted the graph, so only the movie is left to close.
        movies->closeMovie(movie);
        return WriteLogFormat("右記のグラフィックファイルの格納用グラフィック領域の作成に失敗しました：%s", fileName);
    }
    GraphRecord* graph = LookUpGraph(handle);
    graph->movie = movie;
    movies->attachMovieToGraph(movie, handle);
    return handle;
}
}  // namespace

void ResetGraphRestoreCallback() { g_restoreCallback = RestoreGraphsFromFiles; }

void CallGraphRestoreCallback() {
    if (g_restoreCallback) g_restoreCallback();
}

}  // namespace zb

using namespace zb;

// A null callback brings back the library's own restore. A program that wants no restoring has to
// set a function that does nothing.
int SetGraphRestoreCallback(void (*callback)()) {
    g_restoreCallback = callback ? callback : RestoreGraphsFromFiles;
    return 0;
}

int CreateBlankGraph(int width, int height) {
    // The same bounds as an image read from a file.
    if (!g_graphics.initialised || ImageBufferBytes(width, height, 4) < 0) return -1;
    WaitWhileInactive();
    int handle = AllocateGraphHandle();
    // No DeleteGraph is needed here, since CreateGraphStorage deletes the graph when it fails.
    if (CreateGraphStorage(handle, width, height, g_graphCreation.alphaChannel, 0, 0, -1) != 0) return -1;
    return handle;
}

// Derives the storage from the image: alpha, palette, DXT compression and mip levels. The pixels
// are then transferred, and the caller keeps ownership of both images.
int CreateGraphFromImage(const RasterImage* image, const RasterImage* alpha) {
    if (!g_graphics.initialised || !image || !image->pixels || image->width <= 0 || image->height <= 0) return -1;
    if (alpha && (alpha->width != image->width || alpha->height != image->height)) return -1;
    WaitWhileInactive();
    int withAlpha = alpha || HasAlphaBits(image) ? 1 : 0;
    // A palette is kept only when there is no alpha of either kind; a palette image that comes
    // with an alpha image is stored in full colour.
    int palette = IsPaletteLayout(&image->colorData) && !HasAlphaBits(image) && !alpha ? 1 : 0;
    // The cast relies on the block-format values being the descriptor's compression codes: 0 for
    // none, 1 to 5 for DXT1 to DXT5.
    int compression = static_cast<int>(image->colorData.blockFormat);
    int mipLevels = image->mipCount > 0 ? image->mipCount : -1;
    int handle = AllocateGraphHandle();
    if (CreateGraphStorage(handle, image->width, image->height, withAlpha, palette, compression, mipLevels) != 0)
        return -1;
    // Unlike a storage failure, a failed transfer leaves the graph alive, so it is deleted here.
    if (TransferImageToGraphRecord(LookUpGraph(handle), image, alpha, 0, 0, 0) != 0) {
        DeleteGraph(handle);
        return -1;
    }
    return handle;
}

int ReplaceGraphImage(const RasterImage* image, const RasterImage* alpha, int graph) {
    GraphRecord* record = LookUpGraph(graph);
    if (!record || !image) return -1;
    if (image->width != record->width || image->height != record->height) return -1;
    if (alpha && (alpha->width != record->width || alpha->height != record->height)) return -1;
    // The new pixels no longer match the file. If the name stayed, RestoreGraphsFromFiles would
    // put the old picture back after a device loss. The name is gone even if the transfer then
    // fails.
    ForgetGraphFileName(record);
    return TransferImageToGraphRecord(record, image, alpha, 0, 0, 0);
}

// Unlike ReplaceGraphImage, takes a graph-sized rectangle that starts at (x, y) of the image, so
// the two sizes may differ. The file name is dropped for the same reason as there.
int TransferImageToGraph(int graph, const RasterImage* image, const RasterImage* alpha, int x, int y, int reversed) {
    GraphRecord* record = LookUpGraph(graph);
    if (!record) return -1;
    ForgetGraphFileName(record);
    return TransferImageToGraphRecord(record, image, alpha, x, y, reversed);
}

namespace zb {

namespace {
// A bitmap of any DIB variant drawn into a 32-bit top-down one, seen as an X8R8G8B8 image.
struct BitmapAsImage {
    // Owns the memory that image.pixels points into, so the object must live until the transfer is
    // done. The destructor also frees a section left by a Take that failed halfway.
    DibBitmap* section = nullptr;
    RasterImage image{};
    ~BitmapAsImage() { DeleteDibBitmap(section); }
    bool Take(const DibBitmap* bitmap) {
        DibBitmapInfo source{};
        if (!bitmap || !GetDibBitmapInfo(bitmap, &source) || !source.bits || !source.info) return false;
        DibInfo target{};
        // The negative height asks for rows stored from the top down, the order a RasterImage is
        // read in here. 40 is the byte size of the standard DIB header.
        target.header = {40, source.width, -source.height, 1, 32, DIB_COMPRESSION_RGB, 0, 0, 0, 0, 0};
        section = CreateDIBSection(&target);
        DibBitmapInfo converted{};
        if (!section || !GetDibBitmapInfo(section, &converted) || !converted.bits) return false;
        size_t bytes = static_cast<size_t>(source.rowBytes) * static_cast<size_t>(source.height);
        // Does the conversion from the source's own depth and palette to 32 bits; 0 rows copied
        // counts as failure.
        if (SetDibBitsToBitmap(section, source.info, source.bits, bytes) == 0) return false;
        MakeXRGB8PixelLayout(&image.colorData);
        image.width = converted.width;
        image.height = converted.height;
        image.pitch = converted.rowBytes;
        image.pixels = converted.bits;  // borrowed from the section
        return true;
    }
};
}  // namespace

}  // namespace zb

int TransferBitmapToGraph(int graph, const DibBitmap* bitmap, const DibBitmap* alphaBitmap, int x, int y,
                          int reversed) {
    GraphRecord* record = LookUpGraph(graph);
    if (!record) return -1;
    BitmapAsImage image, alpha;
    if (!image.Take(bitmap)) return -1;
    if (alphaBitmap && !alpha.Take(alphaBitmap)) return -1;
    // Dropped only after both bitmaps were converted, so a bitmap that is refused leaves the graph
    // its file to be restored from.
    ForgetGraphFileName(record);
    return TransferImageToGraphRecord(record, &image.image, alphaBitmap ? &alpha.image : nullptr, x, y, reversed);
}

// The decoded picture must have exactly the graph's size, because ReplaceGraphImage refuses any
// other. A bad handle is turned down before the decoding.
int LoadGraphFromMemory(const void* fileImage, int size, int graph) {
    if (!fileImage || size <= 0 || !LookUpGraph(graph)) return -1;
    RasterImage image{}, alpha{};
    ImageLoadOptions options{.memoryBlock = fileImage, .memorySize = size_t(size), .alphaSource = AlphaSource::None};
    int loaded = LoadImageWithAlpha(options, &image, &alpha);
    if (loaded < 0) return -1;
    // A result of 0 means the alpha image was filled as well; a positive one means the picture
    // came without it.
    int result = ReplaceGraphImage(&image, loaded == 0 ? &alpha : nullptr, graph);
    ReleaseImage(&image);
    ReleaseImage(&alpha);
    return result;
}

// No pixels are copied: the new graph shares the source's image set and file name and only gets
// its own rectangle and draw pieces. Drawing into one therefore shows in the other.
int DeriveGraph(int x, int y, int width, int height, int sourceGraph) {
    GraphRecord* source = LookUpGraph(sourceGraph);
    if (!source || x < 0 || y < 0 || x >= source->width || y >= source->height || width <= 0 || height <= 0) return -1;
    // Cuts the rectangle at the source's edge: x 80 and width 50 in a graph 100 wide give a width
    // of 20.
    if (width > source->width - x) width = source->width - x;
    if (height > source->height - y) height = source->height - y;
    int handle = AllocateGraphHandle();
    GraphRecord* graph = LookUpGraph(handle);
    // Fetched again, so nothing below depends on the record staying in place while the table takes
    // a new one.
    source = LookUpGraph(sourceGraph);
    graph->set = source->set;
    // Counted before the pieces are built, so that DeleteGraph can give the share back if building
    // fails.
    graph->set->references += 1;
    graph->fileName = source->fileName;
    if (graph->fileName) graph->fileName->references += 1;
    // Two origins are kept: sourceX and sourceY place the graph in the file's image for a restore,
    // x and y place it in the set for drawing. Both add up over repeated deriving: 10 and then 5
    // give 15.
    graph->sourceX = source->sourceX + x;
    graph->sourceY = source->sourceY + y;
    graph->reversed = source->reversed;
    graph->x = source->x + x;
    graph->y = source->y + y;
    graph->width = width;
    graph->height = height;
    if (BuildGraphDrawPieces(graph) != 0) {
        DeleteGraph(handle);
        return -1;
    }
    return handle;
}

namespace zb {
int LoadGraphFromFileInternal(const char* fileName, int flag, int reversed, int movieOption);
}  // namespace zb

int LoadGraphFromFile(const char* fileName, int flag, int reversed, int movieOption) {
    zb::PublicCall call("LoadGraphFromFile");
    char name[OS_MAX_PATH];
    const char* internalName = call.ProgramString(fileName, name, sizeof(name));
    // A null name goes on and is refused by the inner function; only a name that could not be
    // converted fails here.
    if (fileName && !internalName) return call.Failed();
    return call.Result(zb::LoadGraphFromFileInternal(internalName, flag, reversed, movieOption));
}

// Tries the file as an image first. A missing or damaged file ends there, and any other failure
// hands the file to CreateMovieGraph.
int zb::LoadGraphFromFileInternal(const char* fileName, int flag, int reversed, int movieOption) {
    (void)flag;
    if (!g_graphics.initialised || !fileName) return -1;
    WaitWhileInactive();
    char fullPath[OS_MAX_PATH];
    FullPathOf(fileName, fullPath, sizeof(fullPath));
    RasterImage image{}, alpha{};
    ImageLoadFailure failure;
    int loaded = LoadImageWithAlpha({.fileName = fileName, .mirror = reversed != 0}, &image, &alpha, &failure);
    if (loaded >= 0) {
        int handle = CreateGraphFromImage(&image, loaded == 0 ? &alpha : nullptr);
        if (handle != -1) {
            GraphRecord* graph = LookUpGraph(handle);
            // Kept because a restore must load the file mirrored the same way, and two graphs
            // share one reading only if this agrees.
            graph->reversed = reversed ? 1 : 0;
            SetGraphFileName(graph, fullPath);
        }
        ReleaseImage(&image);
        ReleaseImage(&alpha);
        return handle;
    }
    if (failure == ImageLoadFailure::NotFound) {
        WriteLogFormat("グラフィックファイル %s がありません", fileName);
        char archive[OS_MAX_PATH];
        if (zb::FindUnreadableArchiveOnPath(fileName, archive, sizeof(archive)))
            WriteLogFormat("アーカイブファイル %s が開けませんでした（アーカイブの鍵が違う可能性があります）", archive);
        return -1;
    }
    // A damaged image is never tried as a movie.
    if (failure == ImageLoadFailure::Damaged)
        return WriteLogFormat("右記の画像ファイルは壊れているか、読めない形式です：%s", fileName);
    return CreateMovieGraph(fileName, fullPath, movieOption);
}

// Goes through the slots with one picture held at a time. Slots using files A, A, B read A once,
// while A, B, A reads it twice. Graphs without a file name are passed over, so a program that
// draws its own needs its own callback.
void RestoreGraphsFromFiles() {
    WriteLog("グラフィックを復帰します\n");
    RasterImage image{}, alpha{};
    int loaded = -1;
    const GraphFileName* lastFile = nullptr;
    int lastReversed = 0;
    for (int slot = 0; slot < g_graphTable.highWater; ++slot) {
        GraphRecord* graph = g_graphTable.records[slot];
        if (!graph || !graph->fileName) continue;
        // Graphs of one picture (a loaded graph and those derived from it) read it once.
        bool same = lastFile && loaded >= 0 && lastReversed == graph->reversed &&
                    (lastFile == graph->fileName || strcmp(lastFile->path, graph->fileName->path) == 0);
        // A failed load never counts as the same picture, so each further graph of that file tries
        // it again.
        if (!same) {
            ReleaseImage(&image);
            ReleaseImage(&alpha);
            loaded =
                LoadImageWithAlpha({.fileName = graph->fileName->path, .mirror = graph->reversed != 0}, &image, &alpha);
            lastFile = graph->fileName;
            lastReversed = graph->reversed;
        }
        // One unreadable file costs only its own graphs; the loop goes on to the others.
        if (loaded < 0) continue;
        // The source offset picks a derived graph's part: one derived at x 32 of a loaded graph is
        // filled from column 32 of the file's image.
        TransferImageToGraphRecord(graph, &image, loaded == 0 ? &alpha : nullptr, graph->sourceX, graph->sourceY,
                                   graph->reversed);
    }
    ReleaseImage(&image);
    ReleaseImage(&alpha);
}
