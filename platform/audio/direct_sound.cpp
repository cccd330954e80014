// The DirectSound-style device and buffers over the software mixer, the
// output table (ZBLIB_AUDIO), the "DSOUND.DLL" role with its enumeration,
// and the settings tests use to make steps fail.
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

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/mixer.h"
#include "platform/backend/backend_choice.h"
#include "platform/os/os.h"

namespace zb::dsound {
using namespace codec;

namespace {
std::atomic<int> g_liveObjects{0};
std::mutex g_settingsLock;
AudioDeviceSettings g_settings = [] {
    AudioDeviceSettings settings{};
    settings.duplicateLimit = -1;
    return settings;
}();
std::mutex g_infoLock;
AudioOutputInfo g_outputInfo{};

AudioDeviceSettings CurrentSettings() {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    return g_settings;
}

struct OutputEntry {
    const char* name;
    const AudioOutputBackend* backend;
};
const OutputEntry kOutputs[] = {
    {"sdl", &g_sdlAudioOutput}, {"null", &g_nullAudioOutput}, {"headless", &g_nullAudioOutput}};

// Without a sound device the null output plays, so that cursors and clocks still run: the default list says so.
const BackendSetting kOutputSetting = {"audio output", "ZBLIB_AUDIO", "sdl,null"};

// An output being opened at a rate for the device's mixer: what the chooser starts each listed output with.
struct OutputOpening {
    int rate;
    AudioMixFunction mix;
    void* device;
    const AudioOutputBackend* backend;
    AudioOutput* output;
};

bool OpenOutputEntry(void* context, int index, char* reason, size_t reasonSize) {
    auto* opening = static_cast<OutputOpening*>(context);
    const AudioOutputBackend* backend = kOutputs[index].backend;
    opening->output = backend->open(opening->rate, opening->mix, opening->device, reason, reasonSize);
    if (opening->output) opening->backend = backend;
    return opening->output != nullptr;
}

constexpr uint32_t kDefaultMaxRate = 192000;
constexpr int kDefaultOutputRate = 44100;

// Buffer memory shared by a buffer and its duplicates.
struct SharedMemory {
    std::atomic<int> references;
    uint32_t size;
    uint8_t* bytes;
};

SharedMemory* NewSharedMemory(uint32_t size) {
    auto* memory = new (std::nothrow) SharedMemory;
    if (!memory) return nullptr;
    // 16-bit samples are read in place: the block is aligned for them, and silent to start with.
    memory->bytes = new (std::nothrow) uint8_t[size + 16]();
    if (!memory->bytes) {
        delete memory;
        return nullptr;
    }
    memory->references = 1;
    memory->size = size;
    return memory;
}

void ReleaseSharedMemory(SharedMemory* memory) {
    if (--memory->references > 0) return;
    delete[] memory->bytes;
    delete memory;
}

bool ValidPcmFormat(const WAVEFORMATEX& format) {
    if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (format.nChannels != 1 && format.nChannels != 2) return false;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return false;
    if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) return false;
    return format.nSamplesPerSec >= DSBFREQUENCY_MIN && format.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

class SoftDirectSound;

class SoftSoundBuffer final : public IDirectSoundBuffer {
public:
    SoftSoundBuffer(SoftDirectSound* device, SharedMemory* memory, const WAVEFORMATEX& format, uint32_t flags,
                    bool primary)
        : device_(device), memory_(memory), format_(format), flags_(flags), primary_(primary) {
        ++g_liveObjects;
    }

    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override;
    HRESULT GetCaps(DSBCAPS* caps) override;
    HRESULT GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) override;
    HRESULT GetFormat(WAVEFORMATEX* format, uint32_t size, uint32_t* written) override;
    HRESULT GetVolume(int32_t* volume) override;
    HRESULT GetPan(int32_t* pan) override;
    HRESULT GetFrequency(uint32_t* frequency) override;
    HRESULT GetStatus(uint32_t* status) override;
    HRESULT Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1, void** region2, uint32_t* bytes2,
                 uint32_t flags) override;
    HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags) override;
    HRESULT SetCurrentPosition(uint32_t position) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT SetVolume(int32_t volume) override;
    HRESULT SetPan(int32_t pan) override;
    HRESULT SetFrequency(uint32_t frequency) override;
    HRESULT Stop() override;
    HRESULT Unlock(void* region1, uint32_t bytes1, void* region2, uint32_t bytes2) override;

    // The mixer's side, called with the device's lock held; `pass` is the record the pass fills.
    void MixInLockedState(int32_t* accumulator, int frames, int outputRate, int pass);
    uint32_t PlayFrameInLockedState() const;
    void DetachFromDevice() { device_ = nullptr; }
    SharedMemory* Memory() const { return memory_; }
    const WAVEFORMATEX& Format() const { return format_; }
    uint32_t Flags() const { return flags_; }

private:
    ~SoftSoundBuffer() override {
        if (memory_) ReleaseSharedMemory(memory_);
        --g_liveObjects;
    }
    uint32_t Frames() const { return memory_ ? memory_->size / format_.nBlockAlign : 0; }
    uint32_t Rate() const { return frequency_ ? frequency_ : format_.nSamplesPerSec; }

    SoftDirectSound* device_;
    SharedMemory* memory_;  // null for the primary buffer
    WAVEFORMATEX format_;
    uint32_t flags_;
    bool primary_;
    std::atomic<uint32_t> references_{1};
    int32_t volume_ = 0, pan_ = 0;
    uint32_t frequency_ = 0;
    int32_t gainLeft_ = MIX_UNITY_GAIN, gainRight_ = MIX_UNITY_GAIN;
    bool playing_ = false, looping_ = false;
    uint64_t position_ = 0;  // 32.32 fixed-point frame: where the mixer goes on
    // Every pass on record from now on starts at `frame` and covers nothing (a start, a stop, a move).
    void ResetPassesInLockedState(uint32_t frame);
    // The last mixer passes: the frame each started at and the frames it covered (cursor interpolation).
    uint32_t passStart_[4] = {}, passFrames_[4] = {};
};

constexpr int kPassRecords = 4;

class SoftDirectSound final : public IDirectSound {
public:
    SoftDirectSound() { ++g_liveObjects; }
    uint32_t AddRef() override { return ++references_; }
    uint32_t Release() override;
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) override;
    HRESULT GetCaps(DSCAPS* caps) override;
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override;
    HRESULT SetCooperativeLevel(void* window, uint32_t level) override;
    HRESULT Initialize(const GUID* device) override;

    std::mutex& Lock() { return lock_; }
    void Forget(SoftSoundBuffer* buffer);
    int OutputRate() const { return outputRate_; }
    int InitialisedState() const { return initialised_; }
    uint32_t CooperativeLevel() const { return cooperativeLevel_; }
    HRESULT ChangeOutputRate(int rate);
    // The pass being heard now and how far into it (1/65,536), the lock held: the newest pass whose
    // time has come, else the oldest on record at its start.
    int HeardPassInLockedState(uint32_t* progress) const;
    int LatestPassInLockedState() const { return latestPass_; }

private:
    ~SoftDirectSound() override { --g_liveObjects; }
    static void MixPass(void* context, int16_t* out, int frames, uint64_t playTime);
    HRESULT StartOutput(int rate);
    void StopOutput();

    std::atomic<uint32_t> references_{1};
    std::mutex lock_;
    std::vector<SoftSoundBuffer*> buffers_;
    std::vector<int32_t> accumulator_;
    const AudioOutputBackend* backend_ = nullptr;
    AudioOutput* output_ = nullptr;
    int outputRate_ = kDefaultOutputRate;
    int initialised_ = 0;
    uint32_t cooperativeLevel_ = 0;
    // The last passes on the output's clock: when each is heard, and for how long (0: none yet).
    uint64_t passTime_[kPassRecords] = {};
    uint32_t passDuration_[kPassRecords] = {};
    int latestPass_ = 0;
};

// ---------------------------------------------------------------- buffer

uint32_t SoftSoundBuffer::Release() {
    uint32_t left = --references_;
    if (left == 0) {
        if (device_) device_->Forget(this);
        delete this;
    }
    return left;
}

HRESULT SoftSoundBuffer::GetCaps(DSBCAPS* caps) {
    if (!caps) return DSERR_INVALIDPARAM;
    caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = memory_ ? memory_->size : 0;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

uint32_t SoftSoundBuffer::PlayFrameInLockedState() const {
    uint32_t frames = Frames();
    if (!playing_ || frames == 0) return frames ? static_cast<uint32_t>((position_ >> 32) % frames) : 0;
    uint32_t progress = 0;
    int pass = device_->HeardPassInLockedState(&progress);
    uint64_t played = static_cast<uint64_t>(passFrames_[pass]) * progress >> 16;
    return static_cast<uint32_t>((passStart_[pass] + played) % frames);
}

void SoftSoundBuffer::ResetPassesInLockedState(uint32_t frame) {
    for (int i = 0; i < kPassRecords; ++i) {
        passStart_[i] = frame;
        passFrames_[i] = 0;
    }
}

HRESULT SoftSoundBuffer::GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) {
    if (primary_ || !device_) {
        if (playCursor) *playCursor = 0;
        if (writeCursor) *writeCursor = 0;
        return primary_ ? DS_OK : DSERR_UNINITIALIZED;
    }
    std::lock_guard<std::mutex> guard(device_->Lock());
    uint32_t frames = Frames();
    uint32_t play = PlayFrameInLockedState();
    // What the last pass handed to the output can no longer change: writing is safe after it.
    int latest = device_->LatestPassInLockedState();
    uint32_t write = playing_ && frames ? (passStart_[latest] + passFrames_[latest]) % frames : play;
    if (playCursor) *playCursor = play * format_.nBlockAlign;
    if (writeCursor) *writeCursor = write * format_.nBlockAlign;
    return DS_OK;
}

HRESULT SoftSoundBuffer::GetFormat(WAVEFORMATEX* format, uint32_t size, uint32_t* written) {
    WAVEFORMATEX current = format_;
    if (primary_ && device_) {
        current.nSamplesPerSec = static_cast<uint32_t>(device_->OutputRate());
        current.nAvgBytesPerSec = current.nSamplesPerSec * current.nBlockAlign;
    }
    uint32_t bytes = std::min<uint32_t>(size, sizeof(WAVEFORMATEX));
    if (format) memcpy(format, &current, bytes);
    if (written) *written = format ? bytes : sizeof(WAVEFORMATEX);
    return DS_OK;
}

HRESULT SoftSoundBuffer::GetVolume(int32_t* volume) {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (!volume) return DSERR_INVALIDPARAM;
    *volume = volume_;
    return DS_OK;
}

HRESULT SoftSoundBuffer::GetPan(int32_t* pan) {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (!pan) return DSERR_INVALIDPARAM;
    *pan = pan_;
    return DS_OK;
}

HRESULT SoftSoundBuffer::GetFrequency(uint32_t* frequency) {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (!frequency) return DSERR_INVALIDPARAM;
    *frequency = Rate();
    return DS_OK;
}

HRESULT SoftSoundBuffer::GetStatus(uint32_t* status) {
    if (!status) return DSERR_INVALIDPARAM;
    if (!device_) {
        *status = 0;
        return DS_OK;
    }
    std::lock_guard<std::mutex> guard(device_->Lock());
    *status = (playing_ ? DSBSTATUS_PLAYING : 0) | (playing_ && looping_ ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT SoftSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1, void** region2,
                              uint32_t* bytes2, uint32_t flags) {
    if (region1) *region1 = nullptr;
    if (bytes1) *bytes1 = 0;
    if (region2) *region2 = nullptr;
    if (bytes2) *bytes2 = 0;
    if (primary_) return DSERR_INVALIDCALL;
    if (!region1 || !bytes1 || !memory_) return DSERR_INVALIDPARAM;
    if (CurrentSettings().refuseLock) return DSERR_GENERIC;
    uint32_t size = memory_->size;
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    uint32_t first = std::min(bytes, size - offset);
    *region1 = memory_->bytes + offset;
    *bytes1 = first;
    if (first < bytes) {
        if (!region2 || !bytes2) return DSERR_INVALIDPARAM;
        *region2 = memory_->bytes;
        *bytes2 = bytes - first;
    }
    return DS_OK;
}

HRESULT SoftSoundBuffer::Unlock(void* region1, uint32_t, void*, uint32_t) {
    if (primary_) return DSERR_INVALIDCALL;
    if (!memory_ || !region1) return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT SoftSoundBuffer::Play(uint32_t, uint32_t, uint32_t flags) {
    if (!device_) return DSERR_UNINITIALIZED;
    if (primary_) return DS_OK;
    std::lock_guard<std::mutex> guard(device_->Lock());
    looping_ = (flags & DSBPLAY_LOOPING) != 0;
    if (!playing_) {
        playing_ = true;
        ResetPassesInLockedState(static_cast<uint32_t>(position_ >> 32));
    }
    return DS_OK;
}

HRESULT SoftSoundBuffer::SetCurrentPosition(uint32_t position) {
    if (primary_) return DSERR_INVALIDCALL;
    if (!device_) return DSERR_UNINITIALIZED;
    if (!memory_ || position >= memory_->size) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> guard(device_->Lock());
    uint32_t frame = position / format_.nBlockAlign;
    position_ = static_cast<uint64_t>(frame) << 32;
    ResetPassesInLockedState(frame);
    return DS_OK;
}

HRESULT SoftSoundBuffer::SetFormat(const WAVEFORMATEX* format) {
    if (!primary_) return DSERR_INVALIDCALL;
    if (!device_) return DSERR_UNINITIALIZED;
    if (!format || !ValidPcmFormat(*format)) return DSERR_BADFORMAT;
    if (device_->CooperativeLevel() < DSSCL_PRIORITY) return DSERR_INVALIDCALL;
    if (CurrentSettings().refusePrimaryFormat) return DSERR_BADFORMAT;
    format_ = *format;
    return device_->ChangeOutputRate(static_cast<int>(format->nSamplesPerSec));
}

HRESULT SoftSoundBuffer::SetVolume(int32_t volume) {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    if (!device_) return DSERR_UNINITIALIZED;
    std::lock_guard<std::mutex> guard(device_->Lock());
    volume_ = volume;
    GainsFromVolumeAndPan(volume_, pan_, &gainLeft_, &gainRight_);
    return DS_OK;
}

HRESULT SoftSoundBuffer::SetPan(int32_t pan) {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    if (!device_) return DSERR_UNINITIALIZED;
    std::lock_guard<std::mutex> guard(device_->Lock());
    pan_ = pan;
    GainsFromVolumeAndPan(volume_, pan_, &gainLeft_, &gainRight_);
    return DS_OK;
}

HRESULT SoftSoundBuffer::SetFrequency(uint32_t frequency) {
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    if (!device_) return DSERR_UNINITIALIZED;
    std::lock_guard<std::mutex> guard(device_->Lock());
    frequency_ = frequency;
    return DS_OK;
}

HRESULT SoftSoundBuffer::Stop() {
    if (!device_) return DSERR_UNINITIALIZED;
    if (primary_) return DS_OK;
    std::lock_guard<std::mutex> guard(device_->Lock());
    if (!playing_) return DS_OK;
    // The cursor stays where the listener heard it, not where the mixer had got to.
    uint32_t frame = PlayFrameInLockedState();
    playing_ = false;
    position_ = static_cast<uint64_t>(frame) << 32;
    ResetPassesInLockedState(frame);
    return DS_OK;
}

void SoftSoundBuffer::MixInLockedState(int32_t* accumulator, int frames, int outputRate, int pass) {
    uint32_t length = Frames();
    passStart_[pass] = static_cast<uint32_t>(position_ >> 32) % std::max<uint32_t>(length, 1);
    passFrames_[pass] = 0;
    if (!playing_ || length == 0) return;
    MixSource source{memory_->bytes, length,    format_.nChannels, format_.wBitsPerSample, Rate(), gainLeft_,
                     gainRight_,     position_, looping_};
    int covered = MixSourceInto(&source, accumulator, frames, static_cast<uint32_t>(outputRate));
    uint64_t start = position_;
    if (covered < frames || source.position >= static_cast<uint64_t>(length) << 32) {
        // A buffer that does not loop stops at its end and starts from the top when played again.
        playing_ = false;
        position_ = 0;
        ResetPassesInLockedState(0);
        return;
    }
    position_ = source.position;
    uint64_t advanced = source.position >= start ? source.position - start
                                                 : (static_cast<uint64_t>(length) << 32) - start + source.position;
    passFrames_[pass] = static_cast<uint32_t>(advanced >> 32);
}

// ---------------------------------------------------------------- device

uint32_t SoftDirectSound::Release() {
    uint32_t left = --references_;
    if (left > 0) return left;
    StopOutput();
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (SoftSoundBuffer* buffer : buffers_) buffer->DetachFromDevice();
        buffers_.clear();
    }
    delete this;
    return 0;
}

void SoftDirectSound::Forget(SoftSoundBuffer* buffer) {
    std::lock_guard<std::mutex> guard(lock_);
    buffers_.erase(std::remove(buffers_.begin(), buffers_.end(), buffer), buffers_.end());
}

int SoftDirectSound::HeardPassInLockedState(uint32_t* progress) const {
    *progress = 0;
    if (!output_) {
        *progress = 1u << 16;
        return latestPass_;
    }
    uint64_t now = backend_->clockMicroseconds(output_);
    int oldest = latestPass_;
    for (int back = 0; back < kPassRecords; ++back) {
        int pass = (latestPass_ - back + kPassRecords) % kPassRecords;
        if (passDuration_[pass] == 0) break;
        oldest = pass;
        if (passTime_[pass] > now) continue;
        uint64_t elapsed = now - passTime_[pass];
        *progress =
            elapsed >= passDuration_[pass] ? 1u << 16 : static_cast<uint32_t>((elapsed << 16) / passDuration_[pass]);
        return pass;
    }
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
    if (device->accumulator_.size() < static_cast<size_t>(frames) * 2) device->accumulator_.resize(frames * 2);
    int32_t* accumulator = device->accumulator_.data();
    std::fill(accumulator, accumulator + frames * 2, 0);
    int pass = (device->latestPass_ + 1) % kPassRecords;
    for (SoftSoundBuffer* buffer : device->buffers_)
        buffer->MixInLockedState(accumulator, frames, device->outputRate_, pass);
    SaturateToS16(accumulator, out, frames * 2);
    device->passTime_[pass] = playTime;
    device->passDuration_[pass] = static_cast<uint32_t>(static_cast<uint64_t>(frames) * 1000000 / device->outputRate_);
    device->latestPass_ = pass;
}

HRESULT SoftDirectSound::StartOutput(int rate) {
    // At a new rate the output playing opens again; the first time, or when it no longer opens, the list decides.
    OutputOpening opening{rate, MixPass, this, backend_, nullptr};
    if (backend_) opening.output = backend_->open(rate, MixPass, this, nullptr, 0);
    BackendChoice choice{};
    if (!opening.output) {
        choice = ChooseBackend(kOutputSetting, kOutputs, OpenOutputEntry, &opening);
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
        for (int i = 0; i < kPassRecords; ++i) passDuration_[i] = 0;
    }
    std::lock_guard<std::mutex> guard(g_infoLock);
    g_outputInfo = AudioOutputInfo{};
    snprintf(g_outputInfo.output, sizeof(g_outputInfo.output), "%s", backend->name);
    backend->describe(output, g_outputInfo.description, sizeof(g_outputInfo.description), &g_outputInfo.framesPerPass);
    g_outputInfo.rate = rate;
    snprintf(g_outputInfo.fallbackReason, sizeof(g_outputInfo.fallbackReason), "%s", choice.reason);
    return DS_OK;
}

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
    if (rate == outputRate_ && output_) return DS_OK;
    StopOutput();
    return StartOutput(rate);
}

HRESULT SoftDirectSound::Initialize(const GUID*) {
    if (initialised_) return DSERR_ALREADYINITIALIZED;
    if (CurrentSettings().refuseInitialize) return DSERR_NODRIVER;
    HRESULT result = StartOutput(kDefaultOutputRate);
    if (result != DS_OK) return result;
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
    caps->dwMaxSecondarySampleRate = settings.maxSecondaryRate ? settings.maxSecondaryRate : kDefaultMaxRate;
    caps->dwPrimaryBuffers = 1;
    return DS_OK;
}

HRESULT SoftDirectSound::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (!desc || outer) return DSERR_INVALIDPARAM;
    if (!initialised_) return DSERR_UNINITIALIZED;
    AudioDeviceSettings settings = CurrentSettings();
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        if (settings.refusePrimaryBuffer) return DSERR_GENERIC;
        WAVEFORMATEX format{
            WAVE_FORMAT_PCM, 2, static_cast<uint32_t>(outputRate_), static_cast<uint32_t>(outputRate_) * 4, 4, 16, 0};
        *buffer = new SoftSoundBuffer(this, nullptr, format, desc->dwFlags, true);
        return DS_OK;
    }
    if (!desc->lpwfxFormat || !ValidPcmFormat(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
        desc->dwBufferBytes < desc->lpwfxFormat->nBlockAlign)
        return DSERR_INVALIDPARAM;
    if (settings.refuseSecondaryBuffers) return DSERR_GENERIC;
    if (settings.refuseFrequencyControl && (desc->dwFlags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    SharedMemory* memory = NewSharedMemory(desc->dwBufferBytes);
    if (!memory) return DSERR_OUTOFMEMORY;
    WAVEFORMATEX format = *desc->lpwfxFormat;
    format.cbSize = 0;
    auto* created = new SoftSoundBuffer(this, memory, format, desc->dwFlags, false);
    {
        std::lock_guard<std::mutex> guard(lock_);
        buffers_.push_back(created);
    }
    *buffer = created;
    return DS_OK;
}

int g_duplicatesMade = 0;

HRESULT SoftDirectSound::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) {
    if (!duplicate) return DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    auto* source = static_cast<SoftSoundBuffer*>(original);
    if (!source || !source->Memory()) return DSERR_INVALIDPARAM;
    AudioDeviceSettings settings = CurrentSettings();
    if (settings.duplicateLimit >= 0 && g_duplicatesMade >= settings.duplicateLimit) return DSERR_GENERIC;
    ++g_duplicatesMade;
    ++source->Memory()->references;
    auto* created = new SoftSoundBuffer(this, source->Memory(), source->Format(), source->Flags(), false);
    {
        std::lock_guard<std::mutex> guard(lock_);
        buffers_.push_back(created);
    }
    *duplicate = created;
    return DS_OK;
}

HRESULT EnumerateOutputs(DSEnumCallback callback, void* context) {
    if (!callback) return DSERR_INVALIDPARAM;
    if (!callback(nullptr, "Primary Sound Driver", "", context)) return DS_OK;
    AudioOutputInfo info;
    GetAudioOutputInfo(&info);
    GUID guid = {0x7A6B6F00u, 0x7A62, 0x0001, {0x73, 0x6F, 0x75, 0x6E, 0x64, 0, 0, 0}};
    const char* description = info.description[0] ? info.description : "SDL2 audio";
    const char* module = info.output[0] ? info.output : "sdl";
    if (!callback(&guid, description, module, context)) return DS_OK;
    // Then every device the output's system offers.
    const AudioOutputBackend* backend = &g_nullAudioOutput;
    for (const OutputEntry& entry : kOutputs)
        if (strcmp(entry.name, module) == 0) backend = entry.backend;
    char name[128];
    for (int index = 0; index < 255 && backend->deviceName(index, name, sizeof(name)); ++index) {
        guid.Data4[7] = static_cast<uint8_t>(index + 1);
        if (!callback(&guid, name, module, context)) break;
    }
    return DS_OK;
}
}  // namespace

struct AudioModule {
    int unused;
};

HRESULT CreateDirectSoundObject(IDirectSound** device) {
    if (!device) return DSERR_INVALIDPARAM;
    *device = nullptr;
    if (CurrentSettings().refuseCreate) return DSERR_NODRIVER;
    *device = new SoftDirectSound;
    return DS_OK;
}

AudioModule* LoadAudioModule(const char* fileName) {
    if (!fileName || strcasecmp(fileName, "DSOUND.DLL") != 0 || CurrentSettings().hideModule) return nullptr;
    return new AudioModule{0};
}

void* GetAudioModuleProc(AudioModule* module, const char* procName) {
    if (!module || !procName || CurrentSettings().hideEnumerate) return nullptr;
    if (strcmp(procName, "DirectSoundEnumerateA") != 0) return nullptr;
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
