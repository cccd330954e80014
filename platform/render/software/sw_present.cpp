// The swap chain of the software device and Present: the back buffer goes
// into the window through the window layer (PresentPixelsToWindow, which
// scales the source rectangle to the destination rectangle), converted to
// X8R8G8B8 first when it is a 16-bit buffer. With D3DPRESENT_INTERVAL_ONE (or
// DEFAULT) the picture waits for the display clock's next vertical blank.
#include <algorithm>
#include <new>

#include "platform/render/software/sw_device.h"

namespace zb::swr {
using namespace win32;
using namespace d3d9;

// Puts a finished back buffer on screen and answers queries about the display. The swap chain
// counts no references of its own and forwards AddRef and Release to the device, whose back
// buffers and present parameters it reads. Both Present entry points lead to PresentFromSwapChain,
// which checks state, clips the source, waits for the blank, converts pixels if needed, hands them
// over and then rotates the buffers. A present is refused while the device is lost or between
// BeginScene and EndScene.
uint32_t SwapChain::AddRef() { return device->AddRef(); }
uint32_t SwapChain::Release() { return device->Release(); }

HRESULT SwapChain::Present(const RECT* source, const RECT* destination, HWND window, const void*, uint32_t) {
    return device->PresentFromSwapChain(source, destination, window);
}

HRESULT SwapChain::GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
    if (!surface || type != D3DBACKBUFFER_TYPE_MONO || index >= device->backBufferCount) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and must release it.
    device->backBuffers[index]->AddRef();
    *surface = device->backBuffers[index];
    return D3D_OK;
}

HRESULT SwapChain::GetRasterStatus(D3DRASTER_STATUS* status) {
    if (!status) return D3DERR_INVALIDCALL;
    // One clock reading serves both answers, so the blank flag and the scan line describe the same
    // instant.
    uint64_t now = DisplayClockNow();
    D3DDISPLAYMODE mode;
    GetDisplayMode(&mode);
    status->InVBlank = InVerticalBlank(now) ? 1 : 0;
    status->ScanLine = ScanLineAt(now, mode.Height);
    return D3D_OK;
}

HRESULT SwapChain::GetDisplayMode(D3DDISPLAYMODE* mode) {
    if (!mode) return D3DERR_INVALIDCALL;
    DesktopDisplayMode(mode);
    // Full screen reports the back buffer's size and format. A requested refresh rate of 0 keeps
    // the desktop's rate, so 800x600 at 0 on a 60 Hz desktop reads as 800x600 at 60.
    if (!device->parameters.Windowed) {
        mode->Width = device->parameters.BackBufferWidth;
        mode->Height = device->parameters.BackBufferHeight;
        mode->Format = device->parameters.BackBufferFormat;
        if (device->parameters.FullScreen_RefreshRateInHz)
            mode->RefreshRate = device->parameters.FullScreen_RefreshRateInHz;
    }
    return D3D_OK;
}

HRESULT SwapChain::GetDevice(IDirect3DDevice9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    device->AddRef();
    *out = device;
    return D3D_OK;
}

HRESULT SwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    *parameters = device->parameters;
    return D3D_OK;
}

HRESULT Device::Present(const RECT* source, const RECT* destination, HWND window, const void*) {
    return PresentFromSwapChain(source, destination, window);
}

HRESULT Device::PresentFromSwapChain(const RECT* source, const RECT* destination, HWND window) {
    if (lost) return D3DERR_DEVICELOST;
    if (inScene) return D3DERR_INVALIDCALL;
    HWND target = window ? window : parameters.hDeviceWindow;
    if (!target || !IsWindow(target)) return D3DERR_INVALIDCALL;
    Surface* front = backBuffers[0];
    RECT area;
    if (source) {
        // Clips to the buffer, so the row loop below stays inside the store: on a 640x480 buffer,
        // left -10 and right 700 become 0 and 640. A rectangle left empty is an error.
        area = {std::max(source->left, 0), std::max(source->top, 0),
                std::min(source->right, static_cast<int32_t>(front->desc.Width)),
                std::min(source->bottom, static_cast<int32_t>(front->desc.Height))};
        if (area.left >= area.right || area.top >= area.bottom) return D3DERR_INVALIDCALL;
    } else {
        area = {0, 0, static_cast<int32_t>(front->desc.Width), static_cast<int32_t>(front->desc.Height)};
    }

    if (parameters.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE) {
        // The blank is strictly later than now, so a call made during a blank waits for the
        // following one.
        uint64_t blank = NextVerticalBlank(DisplayClockNow());
        DisplayClockSleepUntil(blank);
        lastPresentTime = blank;
    }

    const void* pixels = front->bits;
    int32_t pitch = front->pitch;
    if (front->desc.Format != D3DFMT_X8R8G8B8) {
        size_t needed = static_cast<size_t>(front->desc.Width) * front->desc.Height;
        // The scratch buffer only grows and is kept between presents. After a failed allocation
        // its recorded size is 0, so the next present tries again.
        if (presentScratchPixels < needed) {
            delete[] presentScratch;
            presentScratch = new (std::nothrow) uint32_t[needed];
            presentScratchPixels = presentScratch ? needed : 0;
            if (!presentScratch) return D3DERR_OUTOFVIDEOMEMORY;
        }
        // Rows keep their original index in the scratch buffer, so `area` needs no adjustment.
        // Rows outside it aren't converted.
        for (int32_t row = area.top; row < area.bottom; ++row)
            DecodeRowArgb(front->format, front->bits + static_cast<size_t>(row) * front->pitch,
                          presentScratch + static_cast<size_t>(row) * front->desc.Width,
                          static_cast<int>(front->desc.Width));
        pixels = presentScratch;
        // This pitch is in bytes, four per converted pixel.
        pitch = static_cast<int32_t>(front->desc.Width * 4);
    }
    int result = PresentPixelsToWindow(target, pixels, static_cast<int>(front->desc.Width),
                                       static_cast<int>(front->desc.Height), pitch, &area, destination);
    if (result != 0) return D3DERR_INVALIDCALL;

    // A flipping chain rotates its buffers: back buffer 0 is always the next one to draw into.
    if (parameters.SwapEffect != D3DSWAPEFFECT_COPY && backBufferCount > 1) {
        // Only the pixel stores move; the Surface objects stay, so pointers the program holds
        // remain valid. Stores A, B, C become B, C, A.
        uint8_t* first = backBuffers[0]->bits;
        for (uint32_t i = 0; i + 1 < backBufferCount; ++i) backBuffers[i]->bits = backBuffers[i + 1]->bits;
        backBuffers[backBufferCount - 1]->bits = first;
        // Each surface's decoded view still shows its former store and must be refreshed.
        for (uint32_t i = 0; i < backBufferCount; ++i) backBuffers[i]->MarkChanged();
    }
    return D3D_OK;
}

}  // namespace zb::swr
