// The graph handle table: allocation with check numbers and a high-water
// mark, look-up, deletion, and the creation settings.
#include <cstring>

#include "core/hooks.h"
#include "core/log.h"
#include "core/memory.h"
#include "graphics/blend_graph.h"
#include "graphics/draw_batch.h"
#include "graphics/draw_target.h"
#include "graphics/graph.h"
#include "graphics/graphics_parts.h"
#include "graphics/graphics_state.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

// Keeps the table of graph records, reached through integer handles, and the settings for creating
// graphs. AllocateGraphHandle builds a zeroed record, packs its check number and slot into the
// handle and places it; the other functions turn a handle back into a record through LookUpGraph
// and return -1 when that gives null. DeleteGraph first detaches the graph from the drawing state,
// then releases what it owns, and frees the record last. The creation settings are plain global
// values that stay in force until they are set again or reset.
GraphTable g_graphTable;
GraphCreationSettings g_graphCreation = {0, 0, 1, 0, 0, 0, 0};

GraphRecord* LookUpGraph(int handle) { return g_graphTable.LookUp(handle); }

int AllocateGraphHandle() {
    GraphTable& table = g_graphTable;
    int slot = table.NextFreeSlot();
    if (slot < 0) FatalError("グラフィックの数が許容量を越えました終了します");
    auto* graph = static_cast<GraphRecord*>(AllocMemoryZeroed(sizeof(GraphRecord), __FILE__, __LINE__));
    if (!graph) FatalError("メモリの確保に失敗しました");
    graph->checkNumber = table.TakeCheckNumber();
    // Zero would count as a movie here, since DeleteGraph closes whatever differs from -1.
    graph->movie = -1;
    graph->handle = GraphTable::Encode(graph->checkNumber, slot);
    table.Place(slot, graph);
    return graph->handle;
}

int DeleteGraph(int handle) {
    GraphRecord* graph = LookUpGraph(handle);
    if (!graph) return -1;
    if (graph->movie != -1 && g_hooks.movies) g_hooks.movies->closeMovie(graph->movie);
    graph->movie = -1;
    // Drawing never goes on into a graph that is gone, nor blends with one.
    if (g_drawTarget.target == handle) SetDrawTargetDirectly(-2);
    if (g_draw.blendGraph == handle) {
        // Vertices already waiting are drawn while the blend graph is still set; clearing it first
        // would change how they look.
        FlushVertexBatch();
        g_draw.blendGraph = -1;
        g_draw.blendTexture = nullptr;
        MarkDrawStateDirty();
    }
    zb::ForgetBlendGraph(handle);
    ReleaseMemImg(&graph->view);
    if (graph->set) ReleaseGraphImageSet(graph->set);
    graph->set = nullptr;
    // The name is reference counted, so its memory goes only with the last graph that holds it.
    ForgetGraphFileName(graph);
    if (graph->pieces) FreeMemory(graph->pieces);

    // The low 16 bits of a handle are its slot: 0x00030005 would give slot 5.
    g_graphTable.Remove(handle & 0xFFFF);
    // Raised once the table has let go of the graph, but before the record holding the pointer is
    // freed.
    if (graph->lostFlag) *graph->lostFlag = 1;
    FreeMemory(graph);
    return 0;
}

// The divided-texture setting is not touched and keeps its value through a reset.
void ResetGraphCreationSettings() {
    g_graphCreation.colorDepth = 0;
    g_graphCreation.drawable = 0;
    g_graphCreation.alphaTest = 1;
    g_graphCreation.alphaChannel = 0;
    g_graphCreation.defaultPool = 0;
    g_graphCreation.transparentColor = 0;
}

// ---------------------------------------------------------------- steps of the graphics start and end
void ResetGraphTableCounters() { g_graphTable.Forget(); }

}  // namespace zb

using namespace zb;

int ReleaseAllGraphs() {
    // The bound is read anew each round, so it may change while graphs are deleted.
    for (int slot = 0; slot < g_graphTable.highWater; ++slot)
        if (g_graphTable.records[slot]) DeleteGraph(g_graphTable.records[slot]->handle);
    return 0;
}

// ---------------------------------------------------------------- public functions
int ReleaseGraph(int graph) { return DeleteGraph(graph); }

// The pointer is kept, not the value: the int must outlive the graph, or be replaced by null
// first, because DeleteGraph writes 1 to it.
int SetGraphLostNotifier(int graph, int* lostFlag) {
    GraphRecord* record = LookUpGraph(graph);
    if (!record) return -1;
    record->lostFlag = lostFlag;
    if (lostFlag) *lostFlag = 0;
    return 0;
}

int QueryGraphSize(int graph, int* width, int* height) {
    // These two handles have no table record and answer with the screen's size.
    if (graph == -2 || graph == -4) {
        if (width) *width = ScreenWidthOrDefault();
        if (height) *height = ScreenHeightOrDefault();
        return 0;
    }
    GraphRecord* record = LookUpGraph(graph);
    if (!record) return -1;
    if (width) *width = record->width;
    if (height) *height = record->height;
    return 0;
}

int SetCreateGraphColorDepth(int depth) {
    g_graphCreation.colorDepth = depth;
    return 0;
}
int GetCreateGraphColorDepth() { return g_graphCreation.colorDepth; }
int SetCreateDrawableGraph(int flag) {
    g_graphCreation.drawable = flag ? 1 : 0;
    return 0;
}
int GetCreateDrawableGraph() { return g_graphCreation.drawable; }
int SetCreateAlphaTestGraph(int flag) {
    g_graphCreation.alphaTest = flag ? 1 : 0;
    return 0;
}
int GetCreateAlphaTestGraph() { return g_graphCreation.alphaTest; }
int SetCreateGraphAlpha(int flag) {
    g_graphCreation.alphaChannel = flag ? 1 : 0;
    return 0;
}
int GetCreateGraphAlpha() { return g_graphCreation.alphaChannel; }
int SetCreateUnmanagedTexture(int flag) {
    g_graphCreation.defaultPool = flag ? 1 : 0;
    return 0;
}
int GetCreateUnmanagedTexture() { return g_graphCreation.defaultPool; }
int SetUseDividedTextures(int flag) {
    // Stored inverted, so the initial 0 allows divided textures.
    g_graphCreation.dividedTexturesForbidden = flag ? 0 : 1;
    return 0;
}
