// The DirectSound output: the mixer's passes streamed into a looping secondary
// buffer of the system's DirectSound (ZBLIB_AUDIO=dsound, the default on
// Windows). A thread keeps about kLeadFrames written ahead of the play
// cursor; each pass is stamped with the time its first frame will be heard,
// worked out from how far it lies ahead of the play cursor.
#include <windows.h>

#include <mmreg.h>

#include <dsound.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/audio/audio_output.h"
#include "platform/os/os.h"

namespace zb::dsound {

struct AudioOutput {
    IDirectSound8* device = nullptr;
    IDirectSoundBuffer* buffer = nullptr;
    int rate = 0;
    AudioMixFunction mix = nullptr;
    void* context = nullptr;
    DWORD bufferBytes = 0;
    DWORD writeOffset = 0;                  // next byte of the ring we write
    uint64_t framesWritten = 0;             // frames handed to the ring since the start
    std::atomic<uint64_t> framesPlayed{0};  // the play cursor, unwrapped
    DWORD lastPlayCursor = 0;
    std::atomic<int> stop{0};
    OsThread* thread = nullptr;
    char deviceName[128] = "";
};

namespace {
constexpr int kFrameBytes = 4;  // 16-bit stereo
constexpr int kRingFrames = 8192;
constexpr int kLeadFrames = AUDIO_FRAMES_PER_PASS * 8;  // about 46 ms at 44.1 kHz

void Release(IUnknown* object) {
    if (object) object->Release();
}

// Moves the unwrapped play position on by what the cursor advanced since the last look.
void TrackPlayCursor(AudioOutput* output) {
    DWORD play = 0, write = 0;
    if (FAILED(output->buffer->GetCurrentPosition(&play, &write))) return;
    DWORD advanced = (play + output->bufferBytes - output->lastPlayCursor) % output->bufferBytes;
    output->lastPlayCursor = play;
    output->framesPlayed.fetch_add(advanced / kFrameBytes);
}

bool WritePass(AudioOutput* output, int frames) {
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    DWORD bytes = static_cast<DWORD>(frames * kFrameBytes);
    HRESULT result = output->buffer->Lock(output->writeOffset, bytes, &first, &firstBytes, &second, &secondBytes, 0);
    if (result == DSERR_BUFFERLOST) {
        output->buffer->Restore();
        result = output->buffer->Lock(output->writeOffset, bytes, &first, &firstBytes, &second, &secondBytes, 0);
    }
    if (FAILED(result)) return false;
    // The output's clock is the unwrapped play cursor, so the pass is heard when the cursor reaches it.
    uint64_t heardAt = output->framesWritten * 1000000ull / static_cast<uint64_t>(output->rate);
    // The pass is mixed into a scratch block: the ring's two regions need not split it on a frame the mixer
    // expects, and the mixer writes whole passes.
    int16_t scratch[AUDIO_FRAMES_PER_PASS * 2];
    output->mix(output->context, scratch, frames, heardAt);
    const auto* source = reinterpret_cast<const uint8_t*>(scratch);
    memcpy(first, source, firstBytes);
    if (second) memcpy(second, source + firstBytes, secondBytes);
    output->buffer->Unlock(first, firstBytes, second, secondBytes);
    output->writeOffset = (output->writeOffset + bytes) % output->bufferBytes;
    output->framesWritten += static_cast<uint64_t>(frames);
    return true;
}

uint32_t RunOutput(void* argument) {
    auto* output = static_cast<AudioOutput*>(argument);
    while (!output->stop.load()) {
        TrackPlayCursor(output);
        uint64_t played = output->framesPlayed.load();
        while (output->framesWritten < played + kLeadFrames && !output->stop.load()) {
            // Fell behind the cursor (a stall): skip ahead rather than write what is already playing.
            if (output->framesWritten < played) {
                uint64_t skip = played - output->framesWritten;
                output->framesWritten = played;
                output->writeOffset =
                    static_cast<DWORD>((output->writeOffset + skip * kFrameBytes) % output->bufferBytes);
            }
            if (!WritePass(output, AUDIO_FRAMES_PER_PASS)) break;
        }
        OsSleep(2);
    }
    return 0;
}

BOOL CALLBACK NameFirstDevice(GUID* guid, const char* description, const char*, void* context) {
    // The first entry, without a GUID, is the primary device; its description names the system's default.
    if (!guid) snprintf(static_cast<char*>(context), 128, "%s", description ? description : "");
    return guid ? FALSE : TRUE;
}

AudioOutput* OpenDirectSound(int rate, AudioMixFunction mix, void* context, char* reason, size_t reasonSize) {
    auto fail = [&](AudioOutput* output, const char* what, HRESULT result) -> AudioOutput* {
        if (reason)
            snprintf(reason, reasonSize, "DirectSound %s failed (0x%08lx)", what, static_cast<unsigned long>(result));
        if (output) {
            Release(output->buffer);
            Release(output->device);
            delete output;
        }
        return nullptr;
    };
    auto* output = new (std::nothrow) AudioOutput;
    if (!output) return fail(nullptr, "memory", E_OUTOFMEMORY);
    output->rate = rate;
    output->mix = mix;
    output->context = context;
    HRESULT result = DirectSoundCreate8(nullptr, &output->device, nullptr);
    if (FAILED(result)) return fail(output, "device creation", result);
    // The desktop window stands for the program's: the output does not depend on which window has the focus.
    result = output->device->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY);
    if (FAILED(result)) return fail(output, "cooperative level", result);

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = static_cast<DWORD>(rate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = kFrameBytes;
    format.nAvgBytesPerSec = format.nSamplesPerSec * kFrameBytes;
    DSBUFFERDESC description{};
    description.dwSize = sizeof(description);
    description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    description.dwBufferBytes = kRingFrames * kFrameBytes;
    description.lpwfxFormat = &format;
    result = output->device->CreateSoundBuffer(&description, &output->buffer, nullptr);
    if (FAILED(result)) return fail(output, "buffer creation", result);
    output->bufferBytes = description.dwBufferBytes;
    DirectSoundEnumerateA(NameFirstDevice, output->deviceName);

    // Silence ahead of the first passes, then play.
    void* region = nullptr;
    DWORD regionBytes = 0;
    if (SUCCEEDED(output->buffer->Lock(0, 0, &region, &regionBytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER))) {
        memset(region, 0, regionBytes);
        output->buffer->Unlock(region, regionBytes, nullptr, 0);
    }
    while (output->framesWritten < static_cast<uint64_t>(kLeadFrames)) WritePass(output, AUDIO_FRAMES_PER_PASS);
    result = output->buffer->Play(0, 0, DSBPLAY_LOOPING);
    if (FAILED(result)) return fail(output, "play", result);
    output->thread = OsCreateThread(RunOutput, output);
    if (!output->thread) {
        output->buffer->Stop();
        return fail(output, "thread start", E_FAIL);
    }
    OsSetThreadPriority(output->thread, OS_PRIORITY_HIGHEST);
    return output;
}

void CloseDirectSound(AudioOutput* output) {
    if (!output) return;
    output->stop = 1;
    OsWaitThread(output->thread, -1);
    OsCloseThread(output->thread);
    output->buffer->Stop();
    Release(output->buffer);
    Release(output->device);
    delete output;
}

uint64_t ClockMicroseconds(AudioOutput* output) {
    return output->framesPlayed.load() * 1000000ull / static_cast<uint64_t>(output->rate);
}

void Describe(AudioOutput* output, char* description, size_t size, int* framesPerPass) {
    snprintf(description, size, "DirectSound: %s", output->deviceName[0] ? output->deviceName : "primary device");
    if (framesPerPass) *framesPerPass = AUDIO_FRAMES_PER_PASS;
}

struct NameSearch {
    int wanted;
    int seen;
    char* name;
    size_t size;
    bool found;
};

BOOL CALLBACK FindDeviceName(GUID* guid, const char* description, const char*, void* context) {
    auto* search = static_cast<NameSearch*>(context);
    if (!guid) return TRUE;  // the primary device's alias is not a device of its own
    if (search->seen++ != search->wanted) return TRUE;
    snprintf(search->name, search->size, "%s", description ? description : "");
    search->found = true;
    return FALSE;
}

bool DeviceName(int index, char* name, size_t size) {
    NameSearch search{index, 0, name, size, false};
    DirectSoundEnumerateA(FindDeviceName, &search);
    return search.found;
}
}  // namespace

const AudioOutputBackend g_directSoundAudioOutput = {"dsound",          OpenDirectSound, CloseDirectSound,
                                                     ClockMicroseconds, Describe,        DeviceName};

}  // namespace zb::dsound
