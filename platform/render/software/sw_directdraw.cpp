// The DirectDraw role of the software renderer: only what the software flip
// asks of DirectDraw 7 (initialisation, the co-operative level, waiting for
// and asking about the vertical blank), served by the device's display clock.
#include <new>

#include "platform/render/software/sw_internal.h"

namespace zb::swr {
using namespace win32;
using namespace d3d9;

namespace {

constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = MakeD3DResult(537);

// The object starts with one reference, which belongs to whoever called CreateSoftwareDirectDraw.
// Until Initialize has succeeded, the display calls answer DDERR_NOTINITIALIZED. The destructor is
// private, so an instance ends only through Release.
class DirectDraw final : public IDirectDraw7 {
public:
    DirectDraw() { CountObjectCreated(); }
    HRESULT QueryInterface(const IID& iid, void** object) override { return QueryUnknownOnly(this, iid, object); }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        // The count is copied first because refs no longer exists once the object has deleted
        // itself.
        uint32_t left = --refs;
        if (left == 0) delete this;
        return left;
    }

    HRESULT Initialize(const void* guid) override {
        if (initialized) return DDERR_ALREADYINITIALIZED;
        if (guid) return DDERR_INVALIDPARAMS;
        // A refusal leaves initialized false, so a later call may still succeed.
        if (AdapterSettings().refuseDirectDrawInitialize) return DDERR_GENERIC;
        initialized = true;
        return DD_OK;
    }

    HRESULT SetCooperativeLevel(HWND, uint32_t flags) override {
        if (!initialized) return DDERR_NOTINITIALIZED;
        bool normal = (flags & DDSCL_NORMAL) != 0;
        bool exclusive = (flags & (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE)) == (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
        // Exactly one mode must be asked for. Normal together with full-screen exclusive is
        // refused, and so is either half of the exclusive pair on its own.
        return normal != exclusive ? DD_OK : DDERR_INVALIDPARAMS;
    }

    HRESULT WaitForVerticalBlank(uint32_t flags, void*) override {
        if (!initialized) return DDERR_NOTINITIALIZED;
        uint64_t now = DisplayClockNow();
        if (flags == DDWAITVB_BLOCKBEGIN) {
            // NextVerticalBlank gives a boundary strictly after now, so a call made exactly on a
            // boundary waits a whole period.
            DisplayClockSleepUntil(NextVerticalBlank(now));
            return DD_OK;
        }
        if (flags == DDWAITVB_BLOCKEND) {
            // The end of the blank in progress, or of the next one.
            uint64_t blank = 1000000 / RENDER_DISPLAY_REFRESH_HZ / 20;
            uint64_t next = NextVerticalBlank(now);
            uint64_t previous = next - 1000000 / RENDER_DISPLAY_REFRESH_HZ;
            // At 60 Hz the period is 16666 and blank is 833 microseconds. At 16700 the next
            // boundary is 33334 and previous is 16668, so the wait ends at 17502; at 20000,
            // outside a blank, it ends at 34168. The extra microsecond makes InVerticalBlank false
            // on waking.
            uint64_t end = InVerticalBlank(now) && now < previous + blank + 1 ? previous + blank + 1 : next + blank + 1;
            DisplayClockSleepUntil(end);
            return DD_OK;
        }
        return DDERR_INVALIDPARAMS;
    }

    HRESULT GetVerticalBlankStatus(int32_t* inVerticalBlank) override {
        if (!inVerticalBlank) return DDERR_INVALIDPARAMS;
        if (!initialized) return DDERR_NOTINITIALIZED;
        *inVerticalBlank = InVerticalBlank(DisplayClockNow()) ? 1 : 0;
        return DD_OK;
    }

    HRESULT GetScanLine(uint32_t* scanLine) override {
        if (!scanLine) return DDERR_INVALIDPARAMS;
        if (!initialized) return DDERR_NOTINITIALIZED;
        uint64_t now = DisplayClockNow();
        // ScanLineAt returns 0 during a blank, which would look like the top line, so the blank is
        // reported first. Both tests use the same reading of the clock.
        if (InVerticalBlank(now)) return DDERR_VERTICALBLANKINPROGRESS;
        D3DDISPLAYMODE mode;
        DesktopDisplayMode(&mode);
        *scanLine = ScanLineAt(now, mode.Height);
        return DD_OK;
    }

private:
    ~DirectDraw() override { CountObjectDestroyed(); }
    uint32_t refs = 1;
    bool initialized = false;
};

}  // namespace

// On failure the caller's pointer is null. On success the object still needs Initialize.
HRESULT CreateSoftwareDirectDraw(IDirectDraw7** directDraw) {
    *directDraw = new (std::nothrow) DirectDraw();
    return *directDraw ? DD_OK : E_OUTOFMEMORY;
}

}  // namespace zb::swr
