// The DirectSound-style device over the software mixer (its buffers are in
// sound_buffer.cpp), the output table (ZBLIB_AUDIO), the "DSOUND.DLL" role
// with its enumeration, and the settings tests use to make steps fail.
//
// One mutex per device guards its buffer list and every buffer's playing
// state; the output's thread holds it for one mixer pass (a few
// microseconds), the caller's thread for each call. Buffer memory is not
// guarded: as with a sound card, a program writes the part of a ring that is
// not being played.
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/audio/soft_direct_sound.h"
#include "platform/backend/backend_choice.h"
#include "platform/os/append_or_fail.h"
#include "platform/os/os.h"

namespace zb::dsound {
using namespace codec;

// Opens an audio output, mixes the listed secondary buffers into it from the output's own thread,
// and keeps a ring of recent passes from which play cursors are worked out. Initialize must
// succeed before buffers can be created; it goes through StartOutput, which publishes output_
// under lock_, and until then MixPass writes silence. Changing the rate closes the output and
// opens it again, while Release closes it before letting the buffers go. Settings and output
// information are process-wide, with a mutex apiece, and are handed out as copies.
std::atomic<int> g_liveObjects{0};

namespace {
std::mutex g_settingsLock;
AudioDeviceSettings g_settings = [] {
    AudioDeviceSettings settings{};
    // Zero would mean that no duplicate may succeed, so the unlimited value has to be set by hand
    // after zero-initialisation.
    settings.duplicateLimit = -1;
    return settings;
}();
std::mutex g_infoLock;
AudioOutputInfo g_outputInfo{};

// Returns a copy, so a caller tests several flags against one consistent snapshot and holds no
// lock while it acts on them.
AudioDeviceSettings CurrentSettings() {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    return g_settings;
}

struct OutputEntry {
    const char* name;
    const AudioOutputBackend* backend;
};
// The first is the default: the system's DirectSound on Windows, else SDL's audio.
const OutputEntry kOutputs[] = {
#if defined(_WIN32)
    {"dsound", &g_directSoundAudioOutput},
#else
    {"sdl", &g_sdlAudioOutput},
#endif
    {"null", &g_nullAudioOutput},
    {"headless", &g_nullAudioOutput}};

// Without a sound device the null output plays, so that cursors and clocks still run: the default list says so.
#if defined(_WIN32)
const BackendSetting kOutputSetting = {"audio output", "ZBLIB_AUDIO", "dsound,null"};
#else
const BackendSetting kOutputSetting = {"audio output", "ZBLIB_AUDIO", "sdl,null"};
#endif

// An output being opened at a rate for the device's mixer: what the chooser starts each listed output with.
struct OutputOpening {
    int rate;
    AudioMixFunction mix;
    void* device;
    const AudioOutputBackend* backend;
    AudioOutput* output;
};

// The chooser's callback: index is a position in kOutputs. The backend is recorded only when open
// succeeds, so a failed try leaves the earlier choice in place and its reason in the caller's
// buffer.
bool OpenOutputEntry(void* context, int index, char* reason, size_t reasonSize) {
    auto* opening = static_cast<OutputOpening*>(context);
    const AudioOutputBackend* backend = kOutputs[index].backend;
    opening->output = backend->open(opening->rate, opening->mix, opening->device, reason, reasonSize);
    if (opening->output) opening->backend = backend;
    return opening->output != nullptr;
}

constexpr uint32_t kDefaultMaxRate = 192000;

// ---------------------------------------------------------------- device
}  // namespace

uint32_t SoftDirectSound::Release() {
    uint32_t left = --references_;
    if (left > 0) return left;
    // The output goes first: once close has returned no mixer pass can run, so nothing is walking
    // buffers_ or using this object when it is deleted.
    StopOutput();
    {
        // The inner scope matters: the guard must unlock lock_ before delete destroys that mutex.
        // DetachFromDevice runs with the lock held, so it must not take it again.
        std::lock_guard<std::mutex> guard(lock_);
        for (SoftSoundBuffer* buffer : buffers_) buffer->DetachFromDevice();
        buffers_.clear();
    }
    delete this;
    return 0;
}

// Waits for a running pass to finish, so the mixer cannot be left with a pointer to a buffer about
// to go. A buffer that is not listed, such as a primary one, changes nothing.
void SoftDirectSound::Forget(SoftSoundBuffer* buffer) {
    std::lock_guard<std::mutex> guard(lock_);
    buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
}

// Finds the pass being heard now and how far into it the output is, as a 16-bit fraction where
// 65536 means wholly heard. The caller holds lock_, because MixPass rewrites these records.
int SoftDirectSound::HeardPassInLockedState(uint32_t* progress) const {
    *progress = 0;
    // With no output there is no clock to ask, so the latest pass counts as fully heard.
    if (!output_) {
        *progress = 1u << 16;
        return latestPass_;
    }
    uint64_t now = backend_->clockMicroseconds(output_);
    int oldest = latestPass_;
    // Walks from the newest pass backwards, since passes are mixed before they are heard and the
    // newest may still lie in the future. A zero duration marks a record not filled since the
    // output started, and ends the search.
    for (int back = 0; back < kPassRecords; ++back) {
        int pass = (latestPass_ - back + kPassRecords) % kPassRecords;
        if (passDuration_[pass] == 0) break;
        oldest = pass;
        if (passTime_[pass] > now) continue;
        // For example, 2902 microseconds into a pass of 5804 gives (2902 << 16) / 5804 = 32768,
        // half way. Past the end the fraction stays at 65536, so a late next pass cannot push the
        // cursor beyond what was mixed.
        uint64_t elapsed = now - passTime_[pass];
        *progress =
            elapsed >= passDuration_[pass] ? 1u << 16 : static_cast<uint32_t>((elapsed << 16) / passDuration_[pass]);
        return pass;
    }
    // No recorded pass has begun to sound: the answer is the start of the oldest one, with
    // progress still 0.
    return oldest;
}

void SoftDirectSound::MixPass(void* context, int16_t* out, int frames, uint64_t playTime) {
    auto* device = static_cast<SoftDirectSound*>(context);
    std::lock_guard<std::mutex> guard(device->lock_);
    if (!device->output_) {
        // The output is starting or stopping: it plays silence until the device knows it.
        memset(out, 0, static_cast<size_t>(frames) * 4);
        return;
    }
    // Two 32-bit sums per frame, left and right. The vector only grows, so passes of a steady size
    // allocate once.
    if (device->accumulator_.size() < static_cast<size_t>(frames) * 2) device->accumulator_.resize(frames * 2);
    int32_t* accumulator = device->accumulator_.data();
    std::fill(accumulator, accumulator + frames * 2, 0);
    int pass = (device->latestPass_ + 1) % kPassRecords;
    // Buffers add into 32-bit sums and clipping comes once at the end: 30000 + 10000 = 40000
    // becomes 32767 instead of wrapping, and a third buffer at -20000 would still bring it back to
    // an exact 20000.
    for (SoftSoundBuffer* buffer : device->buffers_)
        buffer->MixInLockedState(accumulator, frames, device->outputRate_, pass);
    SaturateToS16(accumulator, out, frames * 2);
    device->passTime_[pass] = playTime;
    // Length in microseconds, rounded down: 256 frames at 44100 Hz give 5804. The product is taken
    // in 64 bits because an int would overflow beyond 2147 frames.
    device->passDuration_[pass] = static_cast<uint32_t>(static_cast<uint64_t>(frames) * 1000000 / device->outputRate_);
    // Published last but under the same lock as the time and duration, so HeardPassInLockedState
    // sees the whole record or none of it.
    device->latestPass_ = pass;
}

// Opens an output at the given rate and makes it the device's own. Call it without lock_, which it
// takes itself, and with the previous output already stopped, because output_ is simply
// overwritten.
HRESULT SoftDirectSound::StartOutput(int rate) {
    // At a new rate the output playing opens again; the first time, or when it no longer opens, the list decides.
    OutputOpening opening{rate, MixPass, this, backend_, nullptr};
    // backend_ outlives StopOutput, so a rate change stays on the same back end without consulting
    // the setting again. No reason is asked for, as a failure here just leads to the list.
    if (backend_) opening.output = backend_->open(rate, MixPass, this, nullptr, 0);
    BackendChoice choice{};
    if (!opening.output) {
        choice = ChooseBackend(kOutputSetting, kOutputs, OpenOutputEntry, &opening);
        // Nothing in the list opened. output_ stays null, so a later ChangeOutputRate tries again
        // even at the same rate.
        if (choice.index < 0) {
            fprintf(stderr, "zblib: %s\n", choice.reason);
            return DSERR_NODRIVER;
        }
        if (choice.reason[0])
            fprintf(stderr, "zblib: %s; playing into the %s output\n", choice.reason, opening.backend->name);
    }
    AudioOutput* output = opening.output;
    const AudioOutputBackend* backend = opening.backend;
    {
        std::lock_guard<std::mutex> guard(lock_);
        backend_ = backend;
        output_ = output;
        outputRate_ = rate;
        // Old records carry times from the previous output's clock; clearing the durations keeps
        // the cursor search from using them.
        for (int i = 0; i < kPassRecords; ++i) passDuration_[i] = 0;
    }
    // lock_ has been released by now, so the two mutexes are not held together here.
    std::lock_guard<std::mutex> guard(g_infoLock);
    g_outputInfo = AudioOutputInfo{};
    snprintf(g_outputInfo.output, sizeof(g_outputInfo.output), "%s", backend->name);
    backend->describe(output, g_outputInfo.description, sizeof(g_outputInfo.description), &g_outputInfo.framesPerPass);
    g_outputInfo.rate = rate;
    snprintf(g_outputInfo.fallbackReason, sizeof(g_outputInfo.fallbackReason), "%s", choice.reason);
    return DS_OK;
}

// Clears output_ under the lock and then closes what it held, so a second call finds null and does
// nothing. A pass that starts in between writes silence.
void SoftDirectSound::StopOutput() {
    AudioOutput* output = nullptr;
    const AudioOutputBackend* backend = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        output = output_;
        backend = backend_;
        output_ = nullptr;
    }
    // Not under the lock: the output waits for a running mixer pass, which takes it.
    if (output) backend->close(output);
}

HRESULT SoftDirectSound::ChangeOutputRate(int rate) {
    // The rate alone is not enough: outputRate_ keeps its value after a stop or a failed start, so
    // the output must also be open.
    if (rate == outputRate_ && output_) return DS_OK;
    StopOutput();
    return StartOutput(rate);
}

HRESULT SoftDirectSound::Initialize(const GUID*) {
    if (initialised_) return DSERR_ALREADYINITIALIZED;
    if (CurrentSettings().refuseInitialize) return DSERR_NODRIVER;
    HRESULT result = StartOutput(kDefaultOutputRate);
    if (result != DS_OK) return result;
    // Set only once the output is open, so a failed Initialize may be called again.
    initialised_ = 1;
    return DS_OK;
}

HRESULT SoftDirectSound::SetCooperativeLevel(void*, uint32_t level) {
    if (!initialised_) return DSERR_UNINITIALIZED;
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    if (CurrentSettings().refuseCooperativeLevel) return DSERR_ALLOCATED;
    cooperativeLevel_ = level;
    return DS_OK;
}

HRESULT SoftDirectSound::GetCaps(DSCAPS* caps) {
    if (!caps) return DSERR_INVALIDPARAM;
    if (!initialised_) return DSERR_UNINITIALIZED;
    AudioDeviceSettings settings = CurrentSettings();
    *caps = DSCAPS{};
    caps->dwSize = sizeof(DSCAPS);
    caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                    DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT |
                    DSCAPS_SECONDARY16BIT;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    // A setting of 0 selects the default of 192000. The hardware counts and memory sizes keep the
    // zeros from the clearing above.
    caps->dwMaxSecondarySampleRate = settings.maxSecondaryRate ? settings.maxSecondaryRate : kDefaultMaxRate;
    caps->dwPrimaryBuffers = 1;
    return DS_OK;
}

// Makes a primary or a secondary buffer. The result pointer is nulled before the other checks, so
// a failure leaves null there.
HRESULT SoftDirectSound::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (!desc || outer) return DSERR_INVALIDPARAM;
    if (!initialised_) return DSERR_UNINITIALIZED;
    AudioDeviceSettings settings = CurrentSettings();
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        if (settings.refusePrimaryBuffer) return DSERR_GENERIC;
        // The primary buffer reports the mixer's format: 16-bit stereo, 4 bytes a frame, hence
        // rate × 4 bytes a second. It has no memory of its own and is not added to buffers_, so
        // the mixer does not play it.
        WAVEFORMATEX format{
            WAVE_FORMAT_PCM, 2, static_cast<uint32_t>(outputRate_), static_cast<uint32_t>(outputRate_) * 4, 4, 16, 0};
        *buffer = new (std::nothrow) SoftSoundBuffer(this, nullptr, format, desc->dwFlags, true);
        return *buffer ? DS_OK : DSERR_OUTOFMEMORY;
    }
    if (!desc->lpwfxFormat || !ValidPcmFormat(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
    // Besides the general limits, the buffer must hold at least one whole frame.
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
        desc->dwBufferBytes < desc->lpwfxFormat->nBlockAlign)
        return DSERR_INVALIDPARAM;
    if (settings.refuseSecondaryBuffers) return DSERR_GENERIC;
    if (settings.refuseFrequencyControl && (desc->dwFlags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    SharedMemory* memory = NewSharedMemory(desc->dwBufferBytes);
    if (!memory) return DSERR_OUTOFMEMORY;
    WAVEFORMATEX format = *desc->lpwfxFormat;
    // Only the fixed structure is copied, so no extra format bytes follow it and the count must
    // say so.
    format.cbSize = 0;
    auto* created = new (std::nothrow) SoftSoundBuffer(this, memory, format, desc->dwFlags, false);
    if (!created) {
        // No buffer exists yet to own the memory, so it is released directly; after this point it
        // goes with the buffer's own Release.
        ReleaseSharedMemory(memory);
        return DSERR_OUTOFMEMORY;
    }
    bool listed;
    {
        // From here the mixer can see the buffer. The guard ends before the failure path, because
        // Forget takes the same mutex.
        std::lock_guard<std::mutex> guard(lock_);
        listed = AppendOrFail(buffers_, created);
    }
    if (!listed) {
        created->Release();
        return DSERR_OUTOFMEMORY;
    }
    *buffer = created;
    return DS_OK;
}

namespace {
// Successful duplicates since the settings were last set or reset, over all devices. With
// duplicateLimit 2, two calls succeed and the third fails.
int g_duplicatesMade = 0;
}  // namespace

HRESULT SoftDirectSound::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) {
    if (!duplicate) return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    // The cast is unchecked, so the original must be a buffer made by this implementation. A
    // primary buffer has no memory and is refused.
    auto* source = static_cast<SoftSoundBuffer*>(original);
    if (!source || !source->Memory()) return DSERR_INVALIDPARAM;
    AudioDeviceSettings settings = CurrentSettings();
    if (settings.duplicateLimit >= 0 && g_duplicatesMade >= settings.duplicateLimit) return DSERR_GENERIC;
    auto* created =
        new (std::nothrow) SoftSoundBuffer(this, source->Memory(), source->Format(), source->Flags(), false);
    if (!created) return DSERR_OUTOFMEMORY;
    // Counted once the new object exists, and before any path that may release it, so the shared
    // block outlives whichever buffer goes first.
    ++source->Memory()->references;
    bool listed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        listed = AppendOrFail(buffers_, created);
    }
    if (!listed) {
        created->Release();
        return DSERR_OUTOFMEMORY;
    }
    ++g_duplicatesMade;
    *duplicate = created;
    return DS_OK;
}

namespace {
// Reports the default device, then the current output, then the devices its back end names. A
// callback returning 0 ends the list, which still counts as success.
HRESULT EnumerateOutputs(DSEnumCallback callback, void* context) {
    if (!callback) return DSERR_INVALIDPARAM;
    if (!callback(nullptr, "Primary Sound Driver", "", context)) return DS_OK;
    // Works on a copy, so the callbacks run without g_infoLock and may ask for the output
    // information themselves.
    AudioOutputInfo info;
    GetAudioOutputInfo(&info);
    GUID guid = {0x7A6B6F00u, 0x7A62, 0x0001, {0x73, 0x6F, 0x75, 0x6E, 0x64, 0, 0, 0}};
    const char* description = info.description[0] ? info.description : "SDL2 audio";
    const char* module = info.output[0] ? info.output : kOutputs[0].name;
    if (!callback(&guid, description, module, context)) return DS_OK;
    // Then every device the output's system offers.
    const AudioOutputBackend* backend = &g_nullAudioOutput;
    for (const OutputEntry& entry : kOutputs)
        if (strcmp(entry.name, module) == 0) backend = entry.backend;
    char name[128];
    // The last GUID byte is index + 1, leaving 0 to the output's own entry. Stopping at 255
    // devices keeps it from wrapping: index 254 gives 255. guid and name are reused for the next
    // device, so a callback must copy what it keeps.
    for (int index = 0; index < 255 && backend->deviceName(index, name, sizeof(name)); ++index) {
        guid.Data4[7] = static_cast<uint8_t>(index + 1);
        if (!callback(&guid, name, module, context)) break;
    }
    return DS_OK;
}
}  // namespace

// Only a non-null handle to pass around; no library is loaded behind it.
struct AudioModule {
    int unused;
};

HRESULT CreateDirectSoundObject(IDirectSound** device) {
    if (!device) return DSERR_INVALIDPARAM;
    *device = nullptr;
    if (CurrentSettings().refuseCreate) return DSERR_NODRIVER;
    *device = new (std::nothrow) SoftDirectSound;
    return *device ? DS_OK : DSERR_OUTOFMEMORY;
}

AudioModule* LoadAudioModule(const char* fileName) {
    // The whole name is compared, ignoring case, so "dsound.dll" matches but a name with a
    // directory in front does not.
    if (!fileName || strcasecmp(fileName, "DSOUND.DLL") != 0 || CurrentSettings().hideModule) return nullptr;
    return new (std::nothrow) AudioModule{0};
}

void* GetAudioModuleProc(AudioModule* module, const char* procName) {
    if (!module || !procName || CurrentSettings().hideEnumerate) return nullptr;
    if (strcmp(procName, "DirectSoundEnumerateA") != 0) return nullptr;
    // The inner cast ties EnumerateOutputs to the published signature at compile time; the caller
    // must cast the pointer back to that same type.
    return reinterpret_cast<void*>(static_cast<DirectSoundEnumerateFunction>(EnumerateOutputs));
}

void FreeAudioModule(AudioModule* module) { delete module; }

void GetAudioOutputInfo(AudioOutputInfo* info) {
    if (!info) return;
    std::lock_guard<std::mutex> guard(g_infoLock);
    *info = g_outputInfo;
}

void GetAudioDeviceSettings(AudioDeviceSettings* settings) {
    if (settings) *settings = CurrentSettings();
}

void SetAudioDeviceSettings(const AudioDeviceSettings* settings) {
    if (!settings) return;
    std::lock_guard<std::mutex> guard(g_settingsLock);
    g_settings = *settings;
    // The duplicate limit counts from this call, not from program start.
    g_duplicatesMade = 0;
}

void ResetAudioDeviceSettings() {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    g_settings = AudioDeviceSettings{};
    g_settings.duplicateLimit = -1;
    g_duplicatesMade = 0;
}

void AdvanceNullAudioOutput(int frames) { AdvanceManualNullOutput(frames); }

int GetAudioLiveObjectCount() { return g_liveObjects.load(); }

}  // namespace zb::dsound
