// The graph handle table: allocation with check numbers and a high-water
// mark, look-up, deletion, and the creation settings.
#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "graphics/draw_batch.h"
#include "graphics/draw_target.h"
#include "graphics/graph.h"
#include "graphics/graphics_parts.h"
#include "graphics/graphics_state.h"
#include "graphics/movie_slots.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

GraphTable g_graphTable;
GraphCreationSettings g_graphCreation = {0, 0, 1, 0, 0, 0, 0};
MovieGraphSlots g_movieGraphSlots;

GraphRecord* LookUpGraph(int handle) {
    if (handle < 0) return nullptr;
    if ((handle & 0x78000000) != GRAPH_HANDLE_TYPE) return nullptr;
    if ((handle & 0xFFFF) >= GRAPH_TABLE_SIZE) return nullptr;
    GraphRecord* graph = g_graphTable.records[handle & 0x7FFF];
    if (!graph) return nullptr;
    if ((graph->checkNumber << 16) != (handle & 0x07FF0000)) return nullptr;
    return graph;
}

int AllocateGraphHandle() {
    GraphTable& table = g_graphTable;
    if (table.liveCount >= GRAPH_TABLE_SIZE) FatalError("グラフィックの数が許容量を越えました終了します");
    int slot = table.highWater;
    if (slot >= GRAPH_TABLE_SIZE) {
        slot = 0;
        while (table.records[slot]) ++slot;
    }
    auto* graph = static_cast<GraphRecord*>(AllocMemoryZeroed(sizeof(GraphRecord), __FILE__, __LINE__));
    if (!graph) FatalError("メモリの確保に失敗しました");
    graph->checkNumber = table.nextCheckNumber;
    table.nextCheckNumber = (table.nextCheckNumber + 1) % GRAPH_CHECK_NUMBERS;
    graph->movie = -1;
    graph->handle = GRAPH_HANDLE_TYPE | graph->checkNumber << 16 | slot;
    table.records[slot] = graph;
    table.liveCount += 1;
    if (slot == table.highWater) table.highWater += 1;
    return graph->handle;
}

int DeleteGraph(int handle) {
    GraphRecord* graph = LookUpGraph(handle);
    if (!graph) return -1;
    if (graph->movie != -1 && g_movieGraphSlots.closeMovie) g_movieGraphSlots.closeMovie(graph->movie);
    graph->movie = -1;
    // Drawing never goes on into a graph that is gone, nor blends with one.
    if (g_drawTarget.target == handle) SetDrawTargetDirectly(-2);
    if (g_draw.blendGraph == handle) {
        FlushVertexBatch();
        g_draw.blendGraph = -1;
        g_draw.blendTexture = nullptr;
        MarkDrawStateDirty();
    }
    ReleaseMemImg(&graph->view);
    if (graph->set) ReleaseGraphImageSet(graph->set);
    graph->set = nullptr;
    ForgetGraphFileName(graph);
    if (graph->pieces) FreeMemory(graph->pieces);

    GraphTable& table = g_graphTable;
    int slot = handle & 0x7FFF;
    table.records[slot] = nullptr;
    table.liveCount -= 1;
    if (slot == table.highWater - 1) {
        while (table.highWater > 0 && !table.records[table.highWater - 1]) table.highWater -= 1;
    }
    if (graph->lostFlag) *graph->lostFlag = 1;
    FreeMemory(graph);
    return 0;
}

void ResetGraphCreationSettings() {
    g_graphCreation.colorDepth = 0;
    g_graphCreation.drawable = 0;
    g_graphCreation.alphaTest = 1;
    g_graphCreation.alphaChannel = 0;
    g_graphCreation.defaultPool = 0;
    g_graphCreation.transparentColor = 0;
}

// ---------------------------------------------------------------- steps of the graphics start and end
void ResetGraphTableCounters() {
    g_graphTable.liveCount = 0;
    g_graphTable.highWater = 0;
    memset(g_graphTable.records, 0, sizeof(g_graphTable.records));
}

}  // namespace zb

using namespace zb;

int ReleaseAllGraphs() {
    for (int slot = 0; slot < g_graphTable.highWater; ++slot)
        if (g_graphTable.records[slot]) DeleteGraph(g_graphTable.records[slot]->handle);
    return 0;
}

// ---------------------------------------------------------------- public functions
int ReleaseGraph(int graph) { return DeleteGraph(graph); }

int SetGraphLostNotifier(int graph, int* lostFlag) {
    GraphRecord* record = LookUpGraph(graph);
    if (!record) return -1;
    record->lostFlag = lostFlag;
    if (lostFlag) *lostFlag = 0;
    return 0;
}

int QueryGraphSize(int graph, int* width, int* height) {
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
    g_graphCreation.dividedTexturesForbidden = flag ? 0 : 1;
    return 0;
}
