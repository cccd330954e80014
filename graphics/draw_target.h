// Where drawing goes (the back screen, the front screen or a drawable graph)
// and how a frame reaches the window: the clear, the flip in both modes, the
// front screen's refresh timer, copying the target into a graph, the change
// of screen mode and the rebuild after the device was lost.
#pragma once

#include "platform/render/render_device.h"

namespace zb {
using d3d9::IDirect3DSurface9;

struct DrawTargetState {
    int target;  // -2 back screen, -4 front screen, -3 and -5 as the back screen, or a drawable graph
    int width, height;
    IDirect3DSurface9* renderTarget;  // the surface drawn into (Direct3D mode); not a reference
    // Where the target's pixel (0, 0) lies in that surface: a derived graph's place in its parent's texture.
    int originX, originY;
};

extern DrawTargetState g_drawTarget;

constexpr uintptr_t FRONT_SCREEN_TIMER_ID = 0x7FFF;
constexpr uint32_t FRONT_SCREEN_REFRESH_MS = 32;

// The target change without waiting for the window (the reset of the draw settings). 0 or -1.
int SetDrawTargetDirectly(int target);
// Makes a device surface the render target; force sends it even when it is the current one. 0 or -1.
int SetRenderTargetSurface(IDirect3DSurface9* surface, int force);
// The front screen's refresh (timer and window painting): at full screen the sub back buffer is
// made first, so the picture survives presents. 0 or -1.
int RefreshFrontScreen();
// The rebuild after a device loss. 0.
int RestoreDrawingDevice();
// The screen mode change of the window-mode switch (-1 keeps a value). 0.
int ApplyScreenMode(int width, int height, int depth, int force, int refreshRate);
// For the graphics' record of hooks (core/hooks.h): the current target, whether a restore callback is
// registered, the draw area applied again after the window moved, the screen's and the shown picture's sizes.
int GetDrawTargetHook();
int IsGraphRestoreCallbackRegisteredHook();
void ReapplyDrawAreaHook();
void ScreenPictureHook(int* screenWidth, int* screenHeight, int* shownWidth, int* shownHeight);
// Called by the graphics end: the refresh timer stops and the target is forgotten.
void EndDrawTargets();

}  // namespace zb
