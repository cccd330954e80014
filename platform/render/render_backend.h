// The contract between the drawing-device service and its back ends: each
// back end exports one record; render_backends.cpp keeps the table and picks
// one by the name in ZBLIB_RENDER.
#pragma once

#include "platform/render/render_device.h"

namespace zb::d3d9 {

struct RenderBackend {
    const char* name;
    const char* description;
    // The Direct3DCreate9 entry point of the back end; null for a wrong SDK version.
    IDirect3D9* (*createDirect3D)(uint32_t sdkVersion);
    HRESULT (*createDirectDraw)(IDirectDraw7** directDraw);
    int (*liveObjectCount)();
    void (*addStatistics)(RenderStatistics* statistics);
};

extern const RenderBackend g_softwareRenderBackend;
#ifdef _WIN32
extern const RenderBackend g_systemRenderBackend;  // "d3d9": the system's Direct3D 9
#endif

// The settings in force (render_device.h: RenderAdapterSettings).
const RenderAdapterSettings& CurrentRenderAdapterSettings();

}  // namespace zb::d3d9
