// Painting: BeginPaint / EndPaint over the window's invalid area, solid and
// stock brushes with FillRect, and presenting a 32-bit frame into the client
// area (the drawing device's window output).
#include <algorithm>
#include <new>

#include "platform/window/window.h"
#include "platform/window/window_backend.h"

namespace zb::win32 {

namespace {
// Tracks which part of a window needs painting and sends fills and finished frames to the active
// back end. InvalidateRect grows one rectangle per window, PeekMessageA or UpdateWindow turns it
// into WM_PAINT, and BeginPaint hands it over and clears it. A device context is simply the window
// itself, so FillRect takes what BeginPaint returned. Brushes are plain records marked with this
// value, which AsBrush checks before a handle is used as one.
constexpr uint32_t BRUSH_MAGIC = 0x48535242u;
struct BrushRecord {
    uint32_t magic;
    int stock;
    int empty;  // NULL_BRUSH: paints nothing
    COLORREF color;
};
BrushRecord g_stockBrushes[] = {
    {BRUSH_MAGIC, 1, 0, RGB(255, 255, 255)},  // WHITE_BRUSH
    {BRUSH_MAGIC, 1, 0, RGB(0, 0, 0)},        // BLACK_BRUSH
    {BRUSH_MAGIC, 1, 1, 0},                   // NULL_BRUSH
};

const BrushRecord* AsBrush(HGDIOBJ object) {
    auto* brush = static_cast<const BrushRecord*>(object);
    return brush && brush->magic == BRUSH_MAGIC ? brush : nullptr;
}

// Edges are half-open, so rectangles that only touch do not overlap. The out rectangle is written
// even when the result is false.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    out->left = std::max(a.left, b.left);
    out->top = std::max(a.top, b.top);
    out->right = std::min(a.right, b.right);
    out->bottom = std::min(a.bottom, b.bottom);
    return out->left < out->right && out->top < out->bottom;
}

RECT ClientArea(const PlatformWindow* window) {
    return {0, 0, window->clientRect.right - window->clientRect.left,
            window->clientRect.bottom - window->clientRect.top};
}
}  // namespace

HGDIOBJ GetStockObject(int object) {
    switch (object) {
        case WHITE_BRUSH: return &g_stockBrushes[0];
        case BLACK_BRUSH: return &g_stockBrushes[1];
        case NULL_BRUSH: return &g_stockBrushes[2];
        default: return nullptr;
    }
}

HBRUSH CreateSolidBrush(COLORREF color) { return new (std::nothrow) BrushRecord{BRUSH_MAGIC, 0, 0, color}; }

int DeleteObject(HGDIOBJ object) {
    const BrushRecord* brush = AsBrush(object);
    // Stock brushes live in a static array and must not reach delete.
    if (!brush || brush->stock) return 0;
    const_cast<BrushRecord*>(brush)->magic = 0;
    delete brush;
    return 1;
}

int InvalidateRect(HWND window, const RECT* rect, int) {
    if (!IsLiveWindow(window)) return 0;
    RECT area = ClientArea(window);
    RECT wanted = area;
    if (rect && !Intersect(*rect, area, &wanted)) return 1;
    if (window->invalid) {
        // One bounding rectangle is kept, not a list: (0,0,10,10) joined with (50,50,60,60)
        // becomes (0,0,60,60), covering the gap too.
        window->invalidRect = {
            std::min(window->invalidRect.left, wanted.left), std::min(window->invalidRect.top, wanted.top),
            std::max(window->invalidRect.right, wanted.right), std::max(window->invalidRect.bottom, wanted.bottom)};
    } else {
        window->invalidRect = wanted;
    }
    window->invalid = 1;
    return 1;
}

int UpdateWindow(HWND window) {
    if (!IsLiveWindow(window)) return 0;
    // Sent directly, not posted, so the window procedure has run when this returns; a hidden
    // window just stays invalid.
    if (window->invalid && (window->style & WS_VISIBLE)) SendMessageA(window, WM_PAINT, 0, 0);
    return 1;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (!IsLiveWindow(window) || !paint) return nullptr;
    paint->hdc = window;
    paint->fErase = window->invalid;
    paint->rcPaint = window->invalid ? window->invalidRect : RECT{0, 0, 0, 0};
    // Cleared after its values are copied and before painting starts, so an InvalidateRect made
    // while painting raises a fresh WM_PAINT.
    window->invalid = 0;
    return window;
}

int EndPaint(HWND window, const PAINTSTRUCT*) { return IsLiveWindow(window) ? 1 : 0; }

int FillRect(HDC context, const RECT* rect, HBRUSH brush) {
    const BrushRecord* record = AsBrush(brush);
    if (!IsLiveWindow(context) || !rect || !record) return 0;
    if (record->empty) return 1;
    RECT area;
    if (!Intersect(*rect, ClientArea(context), &area)) return 1;
    const WindowBackend* backend = ActiveWindowBackend();
    COLORREF c = record->color;
    // COLORREF keeps red in the low byte, the back end wants it in the third: RGB(255, 128, 0) is
    // 0x0080FF and becomes 0xFF8000.
    uint32_t xrgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    if (backend) backend->fillClient(context, area, xrgb);
    return 1;
}

int PresentPixelsToWindow(HWND window, const void* pixels, int width, int height, int pitchBytes, const RECT* source,
                          const RECT* destination) {
    const WindowBackend* backend = ActiveWindowBackend();
    if (!backend || !IsLiveWindow(window) || !pixels || width <= 0 || height <= 0) return -1;
    // Four bytes per pixel; the pitch may be larger when rows are padded.
    if (pitchBytes < width * 4) return -1;
    RECT frame = {0, 0, width, height};
    RECT from = source ? *source : frame;
    if (from.left < 0 || from.top < 0 || from.right > width || from.bottom > height || from.left >= from.right ||
        from.top >= from.bottom)
        return -1;
    RECT to = destination ? *destination : ClientArea(window);
    if (to.left >= to.right || to.top >= to.bottom) return -1;
    RECT visible;
    if (!Intersect(to, ClientArea(window), &visible)) return 0;  // nothing of it lands in the client area
    // Passes the unclipped destination: cutting it to the visible part would change the scale
    // between source and destination. Clipping is left to the back end.
    return backend->present(window, pixels, width, height, pitchBytes, from, to);
}

const uint32_t* GetPresentedPixels(HWND window, int* width, int* height) {
    const WindowBackend* backend = ActiveWindowBackend();
    if (!backend || !IsLiveWindow(window)) return nullptr;
    return backend->presentedPixels(window, width, height);
}

}  // namespace zb::win32
