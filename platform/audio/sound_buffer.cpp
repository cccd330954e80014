// The DirectSound-style buffers: their memory (shared with duplicates), the
// calls a program makes on them and the mixer's pass over each. The device's
// mutex guards every buffer's playing state; buffer memory is not guarded.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/audio/soft_direct_sound.h"

namespace zb::dsound {

namespace {
AudioDeviceSettings CurrentSettings() {
    AudioDeviceSettings settings;
    GetAudioDeviceSettings(&settings);
    return settings;
}
}  // namespace

SharedMemory* NewSharedMemory(uint32_t size) {
    auto* memory = new (std::nothrow) SharedMemory;
    if (!memory) return nullptr;
    // 16-bit samples are read in place: the block is aligned for them, and silent to start with.
    memory->bytes = new (std::nothrow) uint8_t[size + 16]();
    // A failed sample allocation must also free the record, as callers get either a complete block
    // or null.
    if (!memory->bytes) {
        delete memory;
        return nullptr;
    }
    memory->references = 1;
    memory->size = size;
    return memory;
}

// The decrement is atomic, so when several buffers let go at once exactly one of them sees zero
// and frees the block. The samples go first because the record holds their address.
void ReleaseSharedMemory(SharedMemory* memory) {
    if (--memory->references > 0) return;
    delete[] memory->bytes;
    delete memory;
}

// ---------------------------------------------------------------- buffer

uint32_t SoftSoundBuffer::Release() {
    // The count is kept in a local because the object may be gone by the time it is returned.
    uint32_t left = --references_;
    if (left == 0) {
        // The device keeps plain pointers to its buffers, so it is told before the object is
        // destroyed. After DetachFromDevice there is no device left to tell.
        if (device_) device_->Forget(this);
        delete this;
    }
    return left;
}

HRESULT SoftSoundBuffer::GetCaps(DSBCAPS* caps) {
    if (!caps) return DSERR_INVALIDPARAM;
    caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
    // The primary buffer has no memory of its own and reports zero bytes.
    caps->dwBufferBytes = memory_ ? memory_->size : 0;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

// While stopped, the frame comes from position_, whose upper 32 bits are the whole frame. While
// playing it is interpolated inside the pass being heard, since position_ already counts frames
// that were mixed but not yet heard.
uint32_t SoftSoundBuffer::PlayFrameInLockedState() const {
    uint32_t frames = Frames();
    if (!playing_ || frames == 0) return frames ? static_cast<uint32_t>((position_ >> 32) % frames) : 0;
    uint32_t progress = 0;
    int pass = device_->HeardPassInLockedState(&progress);
    // Progress is in 1/65,536 of the pass: 256 frames at progress 32768 gives 128 played. From a
    // pass start of 1000 in a buffer of 1100 frames, the result wraps to frame 28.
    uint64_t played = static_cast<uint64_t>(passFrames_[pass]) * progress >> 16;
    return static_cast<uint32_t>((passStart_[pass] + played) % frames);
}

// With every record alike, whichever pass HeardPassInLockedState picks gives the same frame, so
// passes from before a move cannot pull the cursor back.
void SoftSoundBuffer::ResetPassesInLockedState(uint32_t frame) {
    for (int i = 0; i < kPassRecords; ++i) {
        passStart_[i] = frame;
        passFrames_[i] = 0;
    }
}

// The primary buffer reports zeros with success, a detached one zeros with an error. Otherwise
// this takes the device's lock, which is not recursive, so it must not be called with that lock
// held.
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
    // A last pass that started at frame 1000 and covered 256 frames of a 1100-frame buffer puts
    // the write cursor at frame 156. On a stopped buffer both cursors are equal.
    uint32_t write = playing_ && frames ? (passStart_[latest] + passFrames_[latest]) % frames : play;
    // Callers count in bytes: frame 28 of 16-bit stereo, 4 bytes a frame, is reported as 112.
    if (playCursor) *playCursor = play * format_.nBlockAlign;
    if (writeCursor) *writeCursor = write * format_.nBlockAlign;
    return DS_OK;
}

HRESULT SoftSoundBuffer::GetFormat(WAVEFORMATEX* format, uint32_t size, uint32_t* written) {
    WAVEFORMATEX current = format_;
    if (primary_ && device_) {
        // The primary buffer answers with the rate the output runs at, which may differ from the
        // one stored in format_. The byte rate has to follow it: 44100 frames of 4 bytes make
        // 176400.
        current.nSamplesPerSec = static_cast<uint32_t>(device_->OutputRate());
        current.nAvgBytesPerSec = current.nSamplesPerSec * current.nBlockAlign;
    }
    uint32_t bytes = std::min<uint32_t>(size, sizeof(WAVEFORMATEX));
    if (format) memcpy(format, &current, bytes);
    // A null format is a size query and gets the full structure size; otherwise this is the number
    // of bytes copied, cut to the caller's size.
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
    // A detached buffer is reported as stopped, with success, and there is no device lock to take.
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
    // The outputs are cleared before any check, so a refused call does not leave old pointers with
    // the caller.
    if (region1) *region1 = nullptr;
    if (bytes1) *bytes1 = 0;
    if (region2) *region2 = nullptr;
    if (bytes2) *bytes2 = 0;
    if (primary_) return DSERR_INVALIDCALL;
    if (!region1 || !bytes1 || !memory_) return DSERR_INVALIDPARAM;
    if (CurrentSettings().refuseLock) return DSERR_GENERIC;
    uint32_t size = memory_->size;
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    // The cursor replaces the offset before the range check below. GetCurrentPosition takes the
    // device's lock itself, and none is held here.
    if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    // A range past the end is split in two: 300 bytes from offset 900 of a 1000-byte buffer give
    // 100 bytes there and 200 at the start.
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

// Lock hands out pointers into the buffer's own memory, so there is nothing to copy back.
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
    // Playing a buffer that already plays changes its looping flag only; it does not restart. A
    // stopped one goes on from position_.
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
    // A byte position inside a frame is rounded down: byte 10 with 4-byte frames is frame 2. The
    // shift then clears the fraction.
    uint32_t frame = position / format_.nBlockAlign;
    position_ = static_cast<uint64_t>(frame) << 32;
    ResetPassesInLockedState(frame);
    return DS_OK;
}

HRESULT SoftSoundBuffer::SetFormat(const WAVEFORMATEX* format) {
    if (!primary_) return DSERR_INVALIDCALL;
    if (!device_) return DSERR_UNINITIALIZED;
    if (!format || !ValidPcmFormat(*format)) return DSERR_BADFORMAT;
    // The format is checked before the cooperative level, so a bad format is reported as such at
    // whatever level the device has.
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
    // Both gains depend on volume and pan together, so SetVolume and SetPan each recompute them
    // from the stored pair.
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
    // Rate() is read afresh in each pass, so the change takes effect at the next one. Zero makes
    // it fall back to the format's own rate.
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
    // Cleared only after the frame was read, as PlayFrameInLockedState answers from position_ once
    // playing_ is false.
    playing_ = false;
    position_ = static_cast<uint64_t>(frame) << 32;
    ResetPassesInLockedState(frame);
    return DS_OK;
}

void SoftSoundBuffer::MixInLockedState(int32_t* accumulator, int frames, int outputRate, int pass) {
    uint32_t length = Frames();
    // The record is filled for a stopped or empty buffer too, so no stale pass stays in the slot.
    // The lower bound of 1 avoids a division by zero.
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
    // A position below the start means the loop wrapped: from 900 to 100 in 1000 frames is 200
    // advanced. These are source frames, not output frames, and the shift drops the fraction.
    uint64_t advanced = source.position >= start ? source.position - start
                                                 : (static_cast<uint64_t>(length) << 32) - start + source.position;
    passFrames_[pass] = static_cast<uint32_t>(advanced >> 32);
}

}  // namespace zb::dsound
