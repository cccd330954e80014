// The software adapter: loading the renderer, what it reports (display mode
// from the desktop, modes, capabilities, identifier), what CheckDeviceFormat
// and CheckDepthStencilMatch answer, device creation, and the DirectDraw role.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/window/window.h"
#include "tests/render/render_test_support.h"

namespace zb {
using namespace win32;
using namespace d3d9;

namespace {

using AdapterTest = RenderTest;

// Goes through the ways a caller can fail to get Direct3D: wrong library name, missing entry
// point, wrong SDK version, unknown back end, and the settings that hide the entry or refuse the
// object.
TEST_F(AdapterTest, TheRendererLoadsByItsLibraryNameAndEnvironmentSetting) {
    EXPECT_STREQ(GetRenderBackendName(), "software");
    EXPECT_EQ(LoadRenderModule("ddraw.dll"), nullptr);
    EXPECT_EQ(LoadRenderModule(nullptr), nullptr);
    // The library name is matched without regard to case.
    RenderModule* upper = LoadRenderModule("D3D9.DLL");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(GetRenderModuleProc(upper, "Direct3DCreate9Ex"), nullptr);
    auto create = reinterpret_cast<Direct3DCreate9Function>(GetRenderModuleProc(upper, "Direct3DCreate9"));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create(31), nullptr) << "another SDK version";
    FreeRenderModule(upper);

    // Copied into a string, because the pointer from getenv may not stay valid once setenv changes
    // the variable.
    std::string saved = std::getenv("ZBLIB_RENDER") ? std::getenv("ZBLIB_RENDER") : "";
    setenv("ZBLIB_RENDER", "vulkan", 1);
    EXPECT_EQ(LoadRenderModule("d3d9.dll"), nullptr) << "a back end that does not exist";
    IDirectDraw7* directDraw = nullptr;
    // Failure codes are negative HRESULTs, so any of them will do. The setting governs DirectDraw
    // as well as Direct3D.
    EXPECT_LT(CreateDirectDrawObject(&directDraw), 0);
    // The setting may list several back ends, and an unknown one before a known one does not
    // prevent loading.
    setenv("ZBLIB_RENDER", "vulkan,software", 1);
    RenderModule* listed = LoadRenderModule("d3d9.dll");
    EXPECT_NE(listed, nullptr);
    FreeRenderModule(listed);
    // The environment belongs to the whole process, so the value is put back before later tests
    // load the renderer.
    setenv("ZBLIB_RENDER", saved.c_str(), 1);

    RenderAdapterSettings settings;
    settings.hideCreateEntry = 1;
    SetRenderAdapterSettings(&settings);
    // Hiding the entry does not stop the module from loading; only the lookup returns null.
    RenderModule* hidden = LoadRenderModule("d3d9.dll");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(GetRenderModuleProc(hidden, "Direct3DCreate9"), nullptr);
    // The module loaded above is kept on purpose: its next lookup finds the entry, so the settings
    // are consulted at lookup and not fixed at load. The failure now comes from the create call
    // itself.
    settings.hideCreateEntry = 0;
    settings.refuseDirect3D = 1;
    SetRenderAdapterSettings(&settings);
    create = reinterpret_cast<Direct3DCreate9Function>(GetRenderModuleProc(hidden, "Direct3DCreate9"));
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create(D3D_SDK_VERSION), nullptr);
    FreeRenderModule(hidden);
}

// The adapter has no mode list of its own to compare with, so the expected size, format and counts
// are all read from the window layer. The desktop is then changed to see the adapter follow it.
TEST_F(AdapterTest, DisplayModeAndModesComeFromTheDesktop) {
    D3DDISPLAYMODE mode;
    ASSERT_EQ(direct3D->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(static_cast<int>(mode.Width), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(static_cast<int>(mode.Height), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(mode.Format, GetDeviceCaps(nullptr, BITSPIXEL) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
    // Every 32-bit mode of the window layer's list is an X8R8G8B8 mode, every 16-bit one an R5G6B5 mode.
    uint32_t wanted32 = 0, wanted16 = 0;
    DEVMODEA desktopMode = {};
    // The structure size has to be set before the enumeration call.
    desktopMode.dmSize = sizeof(desktopMode);
    for (uint32_t i = 0; EnumDisplaySettingsA(nullptr, i, &desktopMode); ++i) {
        // Each comparison adds 0 or 1, so one pass over the list counts both depths. The loop ends
        // when the call returns zero past the last mode.
        wanted32 += desktopMode.dmBitsPerPel == 32;
        wanted16 += desktopMode.dmBitsPerPel == 16;
    }
    EXPECT_GT(wanted32, 0u);
    EXPECT_EQ(direct3D->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), wanted32);
    EXPECT_EQ(direct3D->GetAdapterModeCount(0, D3DFMT_R5G6B5), wanted16);
    // A format with alpha is not a display format, so it has no modes even though its pixels are
    // 32 bits wide.
    EXPECT_EQ(direct3D->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
    for (uint32_t i = 0; i < wanted32; ++i) {
        ASSERT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
        EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
        EXPECT_GT(mode.Width, 0u);
    }
    // Valid indices run from 0 to the count minus one, so the count itself is the first one
    // refused.
    EXPECT_EQ(direct3D->EnumAdapterModes(0, D3DFMT_X8R8G8B8, wanted32, &mode), D3DERR_INVALIDCALL);
    // A 16-bit desktop gives an R5G6B5 display format; a setting can stand in for any desktop.
    HeadlessChangeDisplayMode(1024, 768, 16);
    // The queue is emptied after a mode change so that no message it caused is still waiting when
    // the test goes on.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    ASSERT_EQ(direct3D->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(mode.Width, 1024u);
    RenderAdapterSettings settings;
    // The desktop is still at 16 bits and would give R5G6B5, so the X1R5G5B5 read below can only
    // come from the setting.
    settings.displayFormat = D3DFMT_X1R5G5B5;
    SetRenderAdapterSettings(&settings);
    ASSERT_EQ(direct3D->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Format, D3DFMT_X1R5G5B5);
    // Returns the desktop to 32 bits, so that later tests do not start from the 16-bit one.
    HeadlessChangeDisplayMode(1920, 1080, 32);
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// Checks first the default capabilities, then that changed settings show up in them.
TEST_F(AdapterTest, CapabilitiesReportNoShadersAndTheBlendOperation) {
    D3DCAPS9 caps;
    ASSERT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, 2048u);
    EXPECT_EQ(caps.MaxTextureHeight, 2048u);
    EXPECT_FALSE(caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY);
    EXPECT_TRUE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP);
    // The low 16 bits hold the version as major and minor bytes, so 2.0 reads 0x0200 and anything
    // smaller is below shader model 2. The mask removes the marker in the high word.
    EXPECT_LT(caps.VertexShaderVersion & 0xFFFF, 0x0200u);
    EXPECT_LT(caps.PixelShaderVersion & 0xFFFF, 0x0200u);
    EXPECT_TRUE(caps.PresentationIntervals & D3DPRESENT_INTERVAL_ONE);
    EXPECT_TRUE(caps.PresentationIntervals & D3DPRESENT_INTERVAL_IMMEDIATE);
    // Only the hardware device type is answered for; the reference device is reported as not
    // available.
    EXPECT_EQ(direct3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_NOTAVAILABLE);
    RenderAdapterSettings settings;
    // Clearing one bit of the default value leaves the other capabilities as they were.
    settings.primitiveMiscCaps &= ~D3DPMISCCAPS_BLENDOP;
    settings.vertexShaderVersion = D3DVS_VERSION(2, 0);
    SetRenderAdapterSettings(&settings);
    // Asked of the device this time. The fixture made it before the settings changed, yet it
    // reports the new values, so capabilities are not frozen at creation.
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_FALSE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP);
    EXPECT_EQ(caps.VertexShaderVersion & 0xFFFF, 0x0200u);
    D3DADAPTER_IDENTIFIER9 identifier;
    ASSERT_EQ(direct3D->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    EXPECT_GT(std::strlen(identifier.Driver), 0u);
    EXPECT_GT(std::strlen(identifier.Description), 0u);
}

TEST_F(AdapterTest, CheckDeviceFormatAnswersForWhatTheRendererSupports) {
    struct Case {
        uint32_t usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        bool usable;
    };
    // The answer depends on usage and resource type as well as on the format. DXT1 is usable as a
    // texture but not as a render target, D16 as a depth surface but not as a plain texture, and
    // A8R8G8B8 as a texture but not as a volume texture.
    const Case cases[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_X1R5G5B5, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A1R5G5B5, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT5, true},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A8, false},
        {0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8, false},
        {0, D3DRTYPE_TEXTURE, D3DFMT_YUY2, false},
        {0, D3DRTYPE_TEXTURE, D3DFMT_D16, false},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8, true},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, true},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, true},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, false},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D16, true},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24X8, true},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D32, true},
        {0, D3DRTYPE_SURFACE, D3DFMT_YV12, true},
        {0, D3DRTYPE_SURFACE, D3DFMT_UYVY, true},
        {0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8, false},
    };
    for (const Case& c : cases) {
        // Names the row by its numbers, since every row fails at the same source line.
        SCOPED_TRACE(std::to_string(c.format) + " usage " + std::to_string(c.usage));
        EXPECT_EQ(direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format),
                  c.usable ? D3D_OK : D3DERR_NOTAVAILABLE);
    }
    // The third argument is the display format. R5G6B5 textures passed in the table, so the
    // refusal here comes from the A8R8G8B8 display format alone.
    EXPECT_EQ(direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5),
              D3DERR_NOTAVAILABLE)
        << "not a display format";
    for (D3DFORMAT depth : {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32})
        EXPECT_EQ(direct3D->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, depth), D3D_OK);
    // R5G6B5 is a colour format, so it cannot match as depth although the other two formats are
    // acceptable.
    EXPECT_EQ(direct3D->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5),
              D3DERR_NOTAVAILABLE);

    // Refused formats: no X8R8G8B8 texture and no DXT, no D16 depth; creation follows the answers.
    RenderAdapterSettings settings;
    // The first number is the count of entries that follow, so it has to change together with the
    // list.
    settings.refusedTextureFormats = {
        6, {D3DFMT_X8R8G8B8, D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5}};
    settings.refusedDepthFormats = {1, {D3DFMT_D16}};
    SetRenderAdapterSettings(&settings);
    // X8R8G8B8 and DXT3 both passed before the settings changed, DXT1 and DXT5 standing for the
    // DXT family in the table.
    EXPECT_EQ(direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_X8R8G8B8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT3),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                          D3DFMT_X8R8G8B8),
              D3D_OK)
        << "a texture refusal leaves render targets alone";
    EXPECT_EQ(direct3D->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16),
              D3DERR_NOTAVAILABLE);
    IDirect3DTexture9* texture = nullptr;
    // Creation has to agree with the check: a caller that ignored the answer is refused with the
    // same code.
    EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3DERR_NOTAVAILABLE);
    IDirect3DSurface9* depth = nullptr;
    EXPECT_EQ(device->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, 1, &depth, nullptr),
              D3DERR_NOTAVAILABLE);
}

// Runs a table of parameter changes against device creation, then the refusals made through the
// settings, and last a 15-bit full-screen mode.
TEST_F(AdapterTest, DeviceCreationFollowsThePresentationParameters) {
    D3DPRESENT_PARAMETERS base = WindowedPresentParameters(window, 320, 240, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_ONE);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. Each one edits a
        // fresh copy of the base parameters.
        void (*change)(D3DPRESENT_PARAMETERS&);
        uint32_t behaviour;
        HRESULT expected;
    };
    // Several rows differ from a neighbour in one respect only. 800 x 600 is a listed mode and 801
    // x 600 is not; mixed processing with FPU_PRESERVE works, while FPU_PRESERVE without a vertex
    // processing flag is refused.
    const Case cases[] = {
        {"windowed", [](D3DPRESENT_PARAMETERS&) {}, D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK},
        {"mixed vertex processing", [](D3DPRESENT_PARAMETERS&) {},
         D3DCREATE_MIXED_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, D3D_OK},
        {"no vertex processing named", [](D3DPRESENT_PARAMETERS&) {}, D3DCREATE_FPU_PRESERVE, D3DERR_INVALIDCALL},
        {"16-bit back buffer", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_R5G6B5; },
         D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK},
        {"desktop format", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_UNKNOWN; },
         D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK},
        {"alpha back buffer", [](D3DPRESENT_PARAMETERS& p) { p.BackBufferFormat = D3DFMT_A8R8G8B8; },
         D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
        {"interval two", [](D3DPRESENT_PARAMETERS& p) { p.PresentationInterval = D3DPRESENT_INTERVAL_TWO; },
         D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
        {"no window", [](D3DPRESENT_PARAMETERS& p) { p.hDeviceWindow = nullptr; }, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
         D3D_OK},
        {"full screen in a listed mode",
         [](D3DPRESENT_PARAMETERS& p) { p.Windowed = 0, p.BackBufferWidth = 800, p.BackBufferHeight = 600; },
         D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK},
        {"full screen in no mode",
         [](D3DPRESENT_PARAMETERS& p) { p.Windowed = 0, p.BackBufferWidth = 801, p.BackBufferHeight = 600; },
         D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DERR_INVALIDCALL},
        {"automatic depth",
         [](D3DPRESENT_PARAMETERS& p) { p.EnableAutoDepthStencil = 1, p.AutoDepthStencilFormat = D3DFMT_D24X8; },
         D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3D_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // CreateDevice may write into the parameters, so each row starts from its own copy and the
        // base stays unchanged.
        D3DPRESENT_PARAMETERS parameters = base;
        c.change(parameters);
        IDirect3DDevice9* made = nullptr;
        EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, c.behaviour, &parameters, &made), c.expected);
        // Rows that expect a refusal end here, because the pointer is still null.
        if (!made) continue;
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(made->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DSURFACE_DESC desc;
        back->GetDesc(&desc);
        // The parameters are compared after the call, so values filled in by CreateDevice count.
        // The row that passes D3DFMT_UNKNOWN must get a real format back in the structure, and the
        // back buffer must have that same format.
        EXPECT_EQ(desc.Width, parameters.BackBufferWidth);
        EXPECT_EQ(desc.Format, parameters.BackBufferFormat);
        EXPECT_NE(desc.Format, D3DFMT_UNKNOWN);
        // GetBackBuffer added a reference, which has to go before the device is released.
        back->Release();
        // The only full-screen row that succeeds is the 800 x 600 one, which is why the width can
        // be written out below.
        if (!parameters.Windowed) {
            // A full-screen device owns the display mode until it is released.
            EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
            made->Release();
            // Releasing the device must give the desktop its own mode back. This relies on the
            // desktop not being 800 wide to begin with.
            EXPECT_NE(GetSystemMetrics(SM_CXSCREEN), 800);
            continue;
        }
        if (parameters.EnableAutoDepthStencil) {
            IDirect3DSurface9* depth = nullptr;
            ASSERT_EQ(made->GetDepthStencilSurface(&depth), D3D_OK);
            depth->Release();
        }
        made->Release();
    }
    // Devices the settings refuse, for the fall-back paths of the caller.
    RenderAdapterSettings settings;
    // Only mixed processing is refused, so the second attempt with software processing must
    // succeed under the same settings. This is the order a caller falls back in.
    settings.refusedVertexProcessing = D3DCREATE_MIXED_VERTEXPROCESSING;
    SetRenderAdapterSettings(&settings);
    IDirect3DDevice9* made = nullptr;
    D3DPRESENT_PARAMETERS parameters = base;
    EXPECT_EQ(direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_MIXED_VERTEXPROCESSING, &parameters, &made),
              D3DERR_NOTAVAILABLE);
    ASSERT_EQ(
        direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &made),
        D3D_OK);
    made->Release();
    // Added to the earlier refusal, this turns away the software device that was created a moment
    // ago.
    settings.refuseDevice = 1;
    SetRenderAdapterSettings(&settings);
    EXPECT_EQ(
        direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &made),
        D3DERR_NOTAVAILABLE);
    // The variable still held the address of the released device, so null shows that a failed call
    // clears the output pointer.
    EXPECT_EQ(made, nullptr);

    // A 15-bit display mode is an X1R5G5B5 mode: the full-screen device takes it at 15 bits per pixel.
    settings = RenderAdapterSettings{};
    SetRenderAdapterSettings(&settings);
    MSG message;
    // The desktop visits the 15-bit mode and returns to 32 bits before the device is made. The 15
    // bits read at the end therefore come from the full-screen device and not from the desktop.
    HeadlessChangeDisplayMode(1600, 900, 15);
    HeadlessChangeDisplayMode(1920, 1080, 32);
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    // Taken from the base again, because the earlier calls may have filled fields in.
    parameters = base;
    parameters.Windowed = 0;
    parameters.BackBufferWidth = 1600;
    parameters.BackBufferHeight = 900;
    parameters.BackBufferFormat = D3DFMT_X1R5G5B5;
    ASSERT_EQ(
        direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &made),
        D3D_OK);
    DEVMODEA inForce = {};
    inForce.dmSize = sizeof(inForce);
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &inForce));
    EXPECT_EQ(inForce.dmPelsWidth, 1600u);
    // The mode must be in force at 15 bits, not rounded up to the 16 bits a pixel occupies in
    // memory.
    EXPECT_EQ(inForce.dmBitsPerPel, 15u);
    made->Release();
}

// Checks defaults, the refusal of out-of-range indices, and that shaders, declarations and
// constants are accepted and kept.
TEST_F(AdapterTest, StatesStartAtDirect3DDefaultsAndAreKept) {
    uint32_t value = 0;
    device->GetRenderState(D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, static_cast<uint32_t>(D3DCULL_NONE));  // set by the fixture
    device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, static_cast<uint32_t>(D3DBLEND_ONE));
    device->GetRenderState(D3DRS_TEXTUREFACTOR, &value);
    EXPECT_EQ(value, 0xFFFFFFFFu);
    // By default the first texture stage modulates and the next one is disabled, so a single
    // texture takes effect without further setup.
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<uint32_t>(D3DTOP_MODULATE));
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<uint32_t>(D3DTOP_DISABLE));
    device->GetSamplerState(3, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, static_cast<uint32_t>(D3DTADDRESS_WRAP));
    EXPECT_EQ(device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(300), 1), D3DERR_INVALIDCALL);
    // Stages are numbered 0 to 7, so 8 is the first one out of range.
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_DISABLE), D3DERR_INVALIDCALL);
    D3DVIEWPORT9 viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, backWidth);
    // One column wider than the back buffer, the smallest excess in width. A viewport has to lie
    // inside the render target.
    D3DVIEWPORT9 tooBig = {0, 0, backWidth + 1, backHeight, 0, 1};
    EXPECT_EQ(device->SetViewport(&tooBig), D3DERR_INVALIDCALL);
    // Shaders, declarations and their constants are kept and returned, never run.
    const uint32_t code[2] = {0xFFFE0200, 0x0000FFFF};
    IDirect3DVertexShader9* shader = nullptr;
    ASSERT_EQ(device->CreateVertexShader(code, &shader), D3D_OK);
    EXPECT_EQ(device->SetVertexShader(shader), D3D_OK);
    // Released while still set: the device holds its own reference until the shader is replaced,
    // which SetVertexShader(nullptr) does below.
    shader->Release();
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    EXPECT_EQ(device->SetVertexDeclaration(declaration), D3D_OK);
    declaration->Release();
    const float constant[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    EXPECT_EQ(device->SetPixelShaderConstantF(0, constant, 1), D3D_OK);
    float back[4] = {};
    EXPECT_EQ(device->GetPixelShaderConstantF(0, back, 1), D3D_OK);
    // The last component is checked because 2.0 lies outside 0 to 1, so a clamped constant would
    // show.
    EXPECT_EQ(back[3], 2.0f);
    // Register 224 is past the end of the pixel shader constants, so even a single constant there
    // is refused.
    EXPECT_EQ(device->SetPixelShaderConstantF(224, constant, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetVertexShader(nullptr), D3D_OK);
    EXPECT_EQ(device->SetDialogBoxMode(1), D3D_OK);
}

// Drives the blank timing from a fake clock, so the expected times are exact and no real waiting
// is involved.
TEST_F(AdapterTest, DirectDrawWaitsForTheDisplayClocksBlank) {
    FakeClock clock;
    RenderDisplayClock installed = clock.Install();
    // Installed before the DirectDraw object is made, so every blank query in this test reads the
    // fake time.
    SetRenderDisplayClock(&installed);
    IDirectDraw7* directDraw = nullptr;
    ASSERT_EQ(CreateDirectDrawObject(&directDraw), DD_OK);
    int32_t inBlank = 0;
    // The object exists but refuses work until Initialize, and a second Initialize is an error of
    // its own.
    EXPECT_EQ(directDraw->GetVerticalBlankStatus(&inBlank), DDERR_NOTINITIALIZED);
    ASSERT_EQ(directDraw->Initialize(nullptr), DD_OK);
    EXPECT_EQ(directDraw->Initialize(nullptr), DDERR_ALREADYINITIALIZED);
    EXPECT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL | DDSCL_FPUPRESERVE), DD_OK);
    // A blank begins at every 1/60 s (16,666.7 us, rounded up) and lasts a twentieth of it.
    ASSERT_EQ(directDraw->GetVerticalBlankStatus(&inBlank), DD_OK);
    EXPECT_EQ(inBlank, 0) << "1 ms into the period";
    // 100 us after the blank that starts at 16,667 us. A twentieth of the period is about 833 us,
    // so the blank lasts until about 17,500 us and the clock is inside it.
    clock.now = 16667 + 100;
    directDraw->GetVerticalBlankStatus(&inBlank);
    EXPECT_EQ(inBlank, 1);
    ASSERT_EQ(directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
    ASSERT_EQ(clock.sleeps.size(), 1u);
    // Two periods are 33,333.3 us, rounded up to 33,334. The recorded value is the time to wake
    // at, not a duration, which would be 33,334 - 16,767 = 16,567 us.
    EXPECT_EQ(clock.sleeps[0], 33334u) << "the next blank, not the one in progress";
    EXPECT_EQ(directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGINEVENT, nullptr), DDERR_INVALIDPARAMS);
    directDraw->Release();

    RenderAdapterSettings settings;
    // Creation still works with this setting and only Initialize fails, so the object must be
    // released all the same.
    settings.refuseDirectDrawInitialize = 1;
    SetRenderAdapterSettings(&settings);
    ASSERT_EQ(CreateDirectDrawObject(&directDraw), DD_OK);
    EXPECT_LT(directDraw->Initialize(nullptr), 0);
    directDraw->Release();
    settings.refuseDirectDraw = 1;
    SetRenderAdapterSettings(&settings);
    EXPECT_LT(CreateDirectDrawObject(&directDraw), 0);
    // The variable held the object released above, so null shows that the refused creation
    // overwrote it.
    EXPECT_EQ(directDraw, nullptr);
}

}  // namespace

}  // namespace zb
