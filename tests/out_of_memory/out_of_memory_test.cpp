// The platform layer when memory runs out: every object-making call of the software renderer, the
// sound device and the window model, run with each of its allocations refused in turn, fails with
// its error (no exception leaves it) and leaves no object behind; once every allocation is granted
// it succeeds.
#include <gtest/gtest.h>

#include <new>

#include "platform/audio/audio_device.h"
#include "tests/out_of_memory/failing_new.h"
#include "tests/render/render_test_support.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace dsound;
using namespace codec;

namespace {

// Runs `call` with 0, 1, 2, ... allocations granted until it runs with none refused. `call` returns
// whether it succeeded; `undo` releases what a successful call made. After every run the live
// objects counted by `live` are as many as before.
template <class Call, class Undo, class Live>
void RefuseEachAllocationInTurn(Call call, Undo undo, Live live) {
    // The baseline is taken first, so objects the fixture already holds do not matter. Only the
    // difference a run makes is checked.
    const int before = live();
    // A budget of n lets n allocations through and refuses all that follow, not just one. A call
    // that makes three allocations meets a refusal with 0, 1 and 2 granted, and runs undisturbed
    // with 3.
    for (int granted = 0; granted < 10000; ++granted) {
        SCOPED_TRACE(testing::Message() << granted << " allocations granted");
        bool succeeded = false, threw = false;
        // Armed only after the trace message is built, because building it may allocate and would
        // use up the budget meant for the call.
        RefuseAllocationsAfter(granted);
        try {
            succeeded = call();
        } catch (const std::bad_alloc&) {
            // Only noted here: the allocator is still armed, and a test assertion that allocates
            // could itself be refused.
            threw = true;
        }
        // Disarm before anything else. The undo, the live count and the assertions may all
        // allocate, and those requests must be neither refused nor counted.
        int refused = StopRefusingAllocations();
        ASSERT_FALSE(threw) << "std::bad_alloc left the call";
        // A failed call has to clean up after itself, so nothing is released for it. A call may
        // also succeed despite a refusal, and then it is undone and the loop goes on.
        if (succeeded) undo();
        EXPECT_EQ(live(), before);
        // No refusal means the budget covered the whole call, so this is the last round and
        // success is required.
        if (refused == 0) {
            EXPECT_TRUE(succeeded) << "the call failed with every allocation granted";
            return;
        }
    }
    ADD_FAILURE() << "the call never ran without a refused allocation";
}

// ---------------------------------------------------------------- software renderer
class RendererOutOfMemory : public RenderTest {
protected:
    // Includes the objects made by the fixture, which is why the helper compares with a baseline
    // and not with zero.
    static int Live() { return GetRenderLiveObjectCount(); }
};

TEST_F(RendererOutOfMemory, MakingTheDirect3DObjectAndADevice) {
    // Looked up before the helper arms the allocator, so the lookup is not part of what is tested.
    auto create = reinterpret_cast<Direct3DCreate9Function>(GetRenderModuleProc(module, "Direct3DCreate9"));
    ASSERT_NE(create, nullptr);
    IDirect3D9* made = nullptr;
    RefuseEachAllocationInTurn([&] { return (made = create(D3D_SDK_VERSION)) != nullptr; }, [&] { made->Release(); },
                               Live);

    IDirect3DDevice9* second = nullptr;
    RefuseEachAllocationInTurn(
        [&] {
            // Built afresh for each attempt, because CreateDevice takes the structure by non-const
            // pointer and can fill fields in.
            D3DPRESENT_PARAMETERS parameters =
                WindowedPresentParameters(window, 32, 16, D3DFMT_X8R8G8B8, D3DPRESENT_INTERVAL_IMMEDIATE);
            // Cleared each time: after an earlier success and undo the pointer refers to a
            // released device and would pass for a new one.
            second = nullptr;
            HRESULT result = direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                                    &parameters, &second);
            return result == D3D_OK && second;
        },
        [&] { second->Release(); }, Live);
}

TEST_F(RendererOutOfMemory, MakingTexturesSurfacesAndShaders) {
    IDirect3DTexture9* texture = nullptr;
    RefuseEachAllocationInTurn(
        [&] {
            texture = nullptr;
            return device->CreateTexture(16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr) == D3D_OK &&
                   texture;
        },
        [&] { texture->Release(); }, Live);

    IDirect3DSurface9* surface = nullptr;
    RefuseEachAllocationInTurn(
        [&] {
            surface = nullptr;
            return device->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &surface, nullptr) ==
                       D3D_OK &&
                   surface;
        },
        [&] { surface->Release(); }, Live);

    // The same two words serve the vertex and the pixel shader call. Only creation is exercised,
    // and nothing is drawn with them.
    const uint32_t function[] = {0xFFFE0200u, 0x0000FFFFu};
    IDirect3DVertexShader9* vertexShader = nullptr;
    RefuseEachAllocationInTurn(
        [&] {
            vertexShader = nullptr;
            return device->CreateVertexShader(function, &vertexShader) == D3D_OK && vertexShader;
        },
        [&] { vertexShader->Release(); }, Live);
    IDirect3DPixelShader9* pixelShader = nullptr;
    RefuseEachAllocationInTurn(
        [&] {
            pixelShader = nullptr;
            return device->CreatePixelShader(function, &pixelShader) == D3D_OK && pixelShader;
        },
        [&] { pixelShader->Release(); }, Live);
    // The array is passed without a length, so D3DDECL_END has to close it.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0}, D3DDECL_END};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    RefuseEachAllocationInTurn(
        [&] {
            declaration = nullptr;
            return device->CreateVertexDeclaration(elements, &declaration) == D3D_OK && declaration;
        },
        [&] { declaration->Release(); }, Live);
}

// ---------------------------------------------------------------- window model
TEST_F(RendererOutOfMemory, MakingWindowClassesWindowsAndBrushes) {
    // Classes and brushes are not counted: a half-made one would show as a later call that fails.
    auto uncounted = [] { return 0; };
    // A class left registered by a failed attempt would make the next registration under the same
    // name fail, so the final round with nothing refused would report it.
    RefuseEachAllocationInTurn(
        [&] {
            WNDCLASSEXA windowClass = {};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc = DefWindowProcA;
            windowClass.lpszClassName = "out of memory";
            return RegisterClassExA(&windowClass) != 0;
        },
        [&] { UnregisterClassA("out of memory", nullptr); }, uncounted);

    HWND made = nullptr;
    // The handle itself serves as the live count: 0 before the first attempt, and 0 again after a
    // null result or after DestroyWindow. The window class named here must already be registered.
    RefuseEachAllocationInTurn(
        [&] {
            made = CreateWindowExA(0, "zblib render test", "out of memory", WS_POPUP, 0, 0, 32, 16, nullptr, nullptr,
                                   nullptr, nullptr);
            return made != nullptr;
        },
        [&] { DestroyWindow(made); }, [&] { return IsWindow(made) ? 1 : 0; });

    HBRUSH brush = nullptr;
    RefuseEachAllocationInTurn([&] { return (brush = CreateSolidBrush(0x123456)) != nullptr; },
                               [&] { DeleteObject(brush); }, uncounted);
}

// ---------------------------------------------------------------- sound device
class SoundOutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
        // The current settings are read first so that only manualClock changes.
        AudioDeviceSettings settings;
        GetAudioDeviceSettings(&settings);
        settings.manualClock = 1;
        SetAudioDeviceSettings(&settings);
    }
    void TearDown() override {
        ResetAudioDeviceSettings();
        // An absolute zero, unlike the helper's comparison: each test must have released
        // everything, its device included.
        EXPECT_EQ(GetAudioLiveObjectCount(), 0);
    }
    static int Live() { return GetAudioLiveObjectCount(); }
};

TEST_F(SoundOutOfMemory, MakingTheDeviceItsBuffersAndDuplicates) {
    IDirectSound* device = nullptr;
    RefuseEachAllocationInTurn([&] { return CreateDirectSoundObject(&device) == DS_OK && device; },
                               [&] { device->Release(); }, Live);
    AudioModule* audioModule = nullptr;
    RefuseEachAllocationInTurn([&] { return (audioModule = LoadAudioModule("DSOUND.DLL")) != nullptr; },
                               [&] { FreeAudioModule(audioModule); }, Live);

    // From here on one device made without refusals is shared by the buffer runs. It is
    // initialised and given its cooperative level before any buffer is requested.
    ASSERT_EQ(CreateDirectSoundObject(&device), DS_OK);
    ASSERT_EQ(device->Initialize(nullptr), DS_OK);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    // Taken with only the device alive, for the check at the end that no buffer outlives its
    // release.
    const int withDevice = Live();
    IDirectSoundBuffer* buffer = nullptr;
    // A primary buffer is described with size 0 and no format, as DirectSound requires.
    DSBUFFERDESC primary{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    RefuseEachAllocationInTurn([&] { return device->CreateSoundBuffer(&primary, &buffer, nullptr) == DS_OK; },
                               [&] { buffer->Release(); }, Live);
    // Two 16-bit channels make 4 bytes a frame, so a second takes 22050 * 4 = 88200 bytes, and the
    // 4096-byte buffer below holds 1024 frames.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 22050, 22050 * 4, 4, 16, 0};
    DSBUFFERDESC secondary{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME, 4096, 0, &format};
    RefuseEachAllocationInTurn([&] { return device->CreateSoundBuffer(&secondary, &buffer, nullptr) == DS_OK; },
                               [&] { buffer->Release(); }, Live);

    // Kept alive through the duplicate runs, so it is part of their baseline.
    ASSERT_EQ(device->CreateSoundBuffer(&secondary, &buffer, nullptr), DS_OK);
    IDirectSoundBuffer* duplicate = nullptr;
    RefuseEachAllocationInTurn([&] { return device->DuplicateSoundBuffer(buffer, &duplicate) == DS_OK; },
                               [&] { duplicate->Release(); }, Live);
    // The original still owns its memory: it can be locked and released as usual.
    void* region = nullptr;
    uint32_t bytes = 0;
    // Locking all 4096 bytes from offset 0 cannot wrap round the end, so no second region is asked
    // for.
    EXPECT_EQ(buffer->Lock(0, 4096, &region, &bytes, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(buffer->Unlock(region, bytes, nullptr, 0), DS_OK);
    buffer->Release();
    EXPECT_EQ(Live(), withDevice);
    device->Release();
}

}  // namespace
}  // namespace zb
