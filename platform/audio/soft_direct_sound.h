// The DirectSound-style device and buffer classes over the software mixer, shared by
// direct_sound.cpp (the device, its output and the "DSOUND.DLL" role) and
// sound_buffer.cpp (the buffers and the memory they share with their duplicates).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/mixer.h"

namespace zb::dsound {
using namespace codec;

// Devices and buffers alive now (GetAudioLiveObjectCount).
extern std::atomic<int> g_liveObjects;

constexpr int kDefaultOutputRate = 44100;

// Buffer memory shared by a buffer and its duplicates.
struct SharedMemory {
    std::atomic<int> references;
    uint32_t size;
    uint8_t* bytes;
};

// A silent block of `size` bytes with one reference, or null when memory runs out.
SharedMemory* NewSharedMemory(uint32_t size);
// Drops one reference; the last frees the block.
void ReleaseSharedMemory(SharedMemory* memory);

inline bool ValidPcmFormat(const WAVEFORMATEX& format) {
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

}  // namespace zb::dsound
