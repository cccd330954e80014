// The presentation parameters the device tests and benchmarks create their windowed devices with: one back
// buffer of the given size and format that can be locked, copied to the window at Present.
#pragma once

#include <cstdint>

#include "platform/render/render_device.h"

namespace zb {
using d3d9::D3DFMT_X8R8G8B8;
using d3d9::D3DFORMAT;
using d3d9::D3DPRESENT_INTERVAL_IMMEDIATE;
using d3d9::D3DPRESENT_PARAMETERS;
using d3d9::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
using d3d9::D3DSWAPEFFECT_COPY;
using win32::HWND;

inline D3DPRESENT_PARAMETERS WindowedPresentParameters(HWND window, uint32_t width, uint32_t height,
                                                       D3DFORMAT format = D3DFMT_X8R8G8B8,
                                                       uint32_t interval = D3DPRESENT_INTERVAL_IMMEDIATE) {
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = format;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    parameters.hDeviceWindow = window;
    parameters.Windowed = 1;
    parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    parameters.PresentationInterval = interval;
    return parameters;
}

}  // namespace zb
