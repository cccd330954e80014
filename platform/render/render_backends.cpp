// The drawing-device service: the table of back ends, the "d3d9.dll" loading
// role, the DirectDraw object's creation and the adapter settings for tests.
#include <strings.h>
#include <cstring>
#include <new>

#include "platform/backend/backend_choice.h"
#include "platform/render/render_backend.h"

namespace zb::d3d9 {
using namespace win32;

namespace {

#ifdef _WIN32
const RenderBackend* const kBackends[] = {&g_softwareRenderBackend, &g_systemRenderBackend};
#else
const RenderBackend* const kBackends[] = {&g_softwareRenderBackend};
#endif

RenderAdapterSettings g_settings;

// The back end ZBLIB_RENDER lists (each starts), else the first; read at every use, so a test may change it.
const RenderBackend* ChooseBackend() {
    BackendChoice choice = zb::ChooseBackend({"drawing-device", "ZBLIB_RENDER", nullptr}, kBackends, nullptr, nullptr);
    return choice.index >= 0 ? kBackends[choice.index] : nullptr;
}

}  // namespace

struct RenderModule {
    const RenderBackend* backend;
};

const RenderAdapterSettings& CurrentRenderAdapterSettings() { return g_settings; }

RenderModule* LoadRenderModule(const char* fileName) {
    if (!fileName || strcasecmp(fileName, "d3d9.dll") != 0) return nullptr;
    const RenderBackend* backend = ChooseBackend();
    if (!backend) return nullptr;
    return new (std::nothrow) RenderModule{backend};  // null is the failure a caller already handles
}

void* GetRenderModuleProc(RenderModule* module, const char* procName) {
    // The setting is read on each call, so it also affects modules already loaded.
    if (!module || !procName || g_settings.hideCreateEntry) return nullptr;
    if (std::strcmp(procName, "Direct3DCreate9") != 0) return nullptr;
    return reinterpret_cast<void*>(module->backend->createDirect3D);
}

// Entry points already fetched stay valid, since they belong to the static back-end record. Null
// is accepted.
void FreeRenderModule(RenderModule* module) { delete module; }

HRESULT CreateDirectDrawObject(IDirectDraw7** directDraw) {
    if (!directDraw) return DDERR_INVALIDPARAMS;
    *directDraw = nullptr;
    // Needs no loaded module: the environment is read again here.
    const RenderBackend* backend = ChooseBackend();
    if (!backend || g_settings.refuseDirectDraw) return DDERR_GENERIC;
    return backend->createDirectDraw(directDraw);
}

const char* GetRenderBackendName() {
    const RenderBackend* backend = ChooseBackend();
    return backend ? backend->name : nullptr;
}

void GetRenderAdapterSettings(RenderAdapterSettings* settings) {
    if (settings) *settings = g_settings;
}

void SetRenderAdapterSettings(const RenderAdapterSettings* settings) {
    if (settings) g_settings = *settings;
}

void ResetRenderAdapterSettings() { g_settings = RenderAdapterSettings(); }

int GetRenderLiveObjectCount() {
    int count = 0;
    for (const RenderBackend* backend : kBackends) count += backend->liveObjectCount();
    return count;
}

void GetRenderStatistics(RenderStatistics* statistics) {
    if (!statistics) return;
    *statistics = {};
    // Back ends add to the totals, hence the zeroing first.
    for (const RenderBackend* backend : kBackends) backend->addStatistics(statistics);
}

}  // namespace zb::d3d9
