// The audio device: a DirectSound-style interface over a software mixer.
//
// The sound code talks to this header as it would to DirectSound: a device
// object (create, Initialize, SetCooperativeLevel, GetCaps), a primary buffer
// whose format sets the mixer's output rate, secondary buffers made from a
// WAVEFORMATEX and a byte size, duplicates sharing the first buffer's memory,
// Lock/Unlock of a byte range in up to two regions, Play (once or looping),
// Stop, GetStatus, Get/SetCurrentPosition, volume (hundredths of a decibel),
// pan and frequency, and an enumeration of output devices. Names and numeric
// values are DirectSound's.
//
// Every playing buffer is resampled to the output rate, given its volume and
// pan and mixed with saturation into 16-bit stereo. The output (chosen once
// per Initialize by ZBLIB_AUDIO, default "sdl") is an SDL2 audio device with
// a buffer of about 5 ms; "null" (also "headless") consumes samples at the
// real rate and plays nothing. When SDL2 cannot open a device the null output
// stands in (GetAudioOutputInfo tells), so cursors and clocks behave the same
// on a machine without sound.
//
// Play cursors move as a sound card's do: between two mixer passes the
// reported cursor advances by the time elapsed since the last pass, never
// past what that pass handed to the output, and never backwards except on a
// loop. Objects are C++ classes with reference counts; nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codec/wave_format.h"
#include "platform/com/com.h"

namespace zb::dsound {
using codec::WAVEFORMATEX;

using namespace com;

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780082u);
constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AAu);

// Cooperative levels.
constexpr uint32_t DSSCL_NORMAL = 1, DSSCL_PRIORITY = 2, DSSCL_EXCLUSIVE = 3, DSSCL_WRITEPRIMARY = 4;

// Buffer capabilities (DSBUFFERDESC::dwFlags).
constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x1, DSBCAPS_STATIC = 0x2, DSBCAPS_LOCHARDWARE = 0x4,
                   DSBCAPS_LOCSOFTWARE = 0x8, DSBCAPS_CTRLFREQUENCY = 0x20, DSBCAPS_CTRLPAN = 0x40,
                   DSBCAPS_CTRLVOLUME = 0x80, DSBCAPS_GETCURRENTPOSITION2 = 0x10000, DSBCAPS_GLOBALFOCUS = 0x8000;

// Device capabilities (DSCAPS::dwFlags).
constexpr uint32_t DSCAPS_PRIMARYMONO = 0x1, DSCAPS_PRIMARYSTEREO = 0x2, DSCAPS_PRIMARY8BIT = 0x4,
                   DSCAPS_PRIMARY16BIT = 0x8, DSCAPS_CONTINUOUSRATE = 0x10, DSCAPS_EMULDRIVER = 0x20,
                   DSCAPS_CERTIFIED = 0x40, DSCAPS_SECONDARYMONO = 0x100, DSCAPS_SECONDARYSTEREO = 0x200,
                   DSCAPS_SECONDARY8BIT = 0x400, DSCAPS_SECONDARY16BIT = 0x800;

constexpr uint32_t DSBPLAY_LOOPING = 0x1;
constexpr uint32_t DSBSTATUS_PLAYING = 0x1, DSBSTATUS_BUFFERLOST = 0x2, DSBSTATUS_LOOPING = 0x4;
constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x1, DSBLOCK_ENTIREBUFFER = 0x2;

constexpr int32_t DSBVOLUME_MIN = -10000, DSBVOLUME_MAX = 0;
constexpr int32_t DSBPAN_LEFT = -10000, DSBPAN_CENTER = 0, DSBPAN_RIGHT = 10000;
constexpr uint32_t DSBFREQUENCY_ORIGINAL = 0, DSBFREQUENCY_MIN = 100, DSBFREQUENCY_MAX = 200000;
constexpr uint32_t DSBSIZE_MIN = 4, DSBSIZE_MAX = 0x0FFFFFFF;

struct DSBUFFERDESC {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwBufferBytes;  // 0 for the primary buffer
    uint32_t dwReserved;
    const WAVEFORMATEX* lpwfxFormat;  // null for the primary buffer
};

struct DSCAPS {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwMinSecondarySampleRate;
    uint32_t dwMaxSecondarySampleRate;
    uint32_t dwPrimaryBuffers;
    uint32_t dwMaxHwMixingAllBuffers, dwMaxHwMixingStaticBuffers, dwMaxHwMixingStreamingBuffers;
    uint32_t dwFreeHwMixingAllBuffers, dwFreeHwMixingStaticBuffers, dwFreeHwMixingStreamingBuffers;
    uint32_t dwMaxHw3DAllBuffers, dwMaxHw3DStaticBuffers, dwMaxHw3DStreamingBuffers;
    uint32_t dwFreeHw3DAllBuffers, dwFreeHw3DStaticBuffers, dwFreeHw3DStreamingBuffers;
    uint32_t dwTotalHwMemBytes, dwFreeHwMemBytes, dwMaxContigFreeHwMemBytes;
    uint32_t dwUnlockTransferRateHwBuffers, dwPlayCpuOverheadSwBuffers;
    uint32_t dwReserved1, dwReserved2;
};

struct DSBCAPS {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwBufferBytes;
    uint32_t dwUnlockTransferRate;
    uint32_t dwPlayCpuOverhead;
};

class IDirectSoundBuffer {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual HRESULT GetCaps(DSBCAPS* caps) = 0;
    // Play cursor (the next byte to be heard) and write cursor (the first byte safe to write).
    virtual HRESULT GetCurrentPosition(uint32_t* playCursor, uint32_t* writeCursor) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format, uint32_t size, uint32_t* written) = 0;
    virtual HRESULT GetVolume(int32_t* volume) = 0;
    virtual HRESULT GetPan(int32_t* pan) = 0;
    virtual HRESULT GetFrequency(uint32_t* frequency) = 0;
    virtual HRESULT GetStatus(uint32_t* status) = 0;
    // Up to two regions: [offset, end of buffer) and [0, rest) when the range wraps.
    virtual HRESULT Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1, void** region2,
                         uint32_t* bytes2, uint32_t flags) = 0;
    virtual HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
    virtual HRESULT SetCurrentPosition(uint32_t position) = 0;
    // Primary buffer only: the output format (its rate becomes the mixer's).
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT SetVolume(int32_t volume) = 0;
    virtual HRESULT SetPan(int32_t pan) = 0;
    virtual HRESULT SetFrequency(uint32_t frequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* region1, uint32_t bytes1, void* region2, uint32_t bytes2) = 0;

protected:
    virtual ~IDirectSoundBuffer() = default;
};

class IDirectSound {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) = 0;
    virtual HRESULT GetCaps(DSCAPS* caps) = 0;
    // A new buffer over the same memory and format, with its own cursor and state.
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(void* window, uint32_t level) = 0;
    // Opens the output (null: the default device).
    virtual HRESULT Initialize(const GUID* device) = 0;

protected:
    virtual ~IDirectSound() = default;
};

// The CoCreateInstance(CLSID_DirectSound) role: an uninitialised device object.
HRESULT CreateDirectSoundObject(IDirectSound** device);

// The "DSOUND.DLL" loading role, for the device enumeration.
struct AudioModule;
AudioModule* LoadAudioModule(const char* fileName);
// "DirectSoundEnumerateA": a DirectSoundEnumerateFunction; null for other names.
void* GetAudioModuleProc(AudioModule* module, const char* procName);
void FreeAudioModule(AudioModule* module);
// Called once per output device: the default ("Primary Sound Driver", null GUID, empty module) first.
// Return 1 to go on, 0 to stop.
using DSEnumCallback = int (*)(const GUID* guid, const char* description, const char* module, void* context);
using DirectSoundEnumerateFunction = HRESULT (*)(DSEnumCallback callback, void* context);

// What the last Initialize opened: the output's name ("sdl" or "null"), its device or driver
// description, the output rate, and when the null output stands in for a device that could
// not be opened, why (else empty).
struct AudioOutputInfo {
    char output[16];
    char description[128];
    int rate;
    int framesPerPass;
    char fallbackReason[512];
};
void GetAudioOutputInfo(AudioOutputInfo* info);

// Settings for tests: each refuse flag makes that step fail as a device would.
struct AudioDeviceSettings {
    int refuseCreate;  // CreateDirectSoundObject
    int refuseInitialize;
    int refuseCooperativeLevel;
    int refusePrimaryBuffer;
    int refusePrimaryFormat;     // SetFormat on the primary buffer
    int refuseSecondaryBuffers;  // every secondary CreateSoundBuffer
    int refuseFrequencyControl;  // secondary buffers asking DSBCAPS_CTRLFREQUENCY
    int refuseLock;
    int duplicateLimit;         // duplicates that succeed before they fail; -1 no limit
    int hideModule;             // LoadAudioModule fails
    int hideEnumerate;          // GetAudioModuleProc finds nothing
    uint32_t maxSecondaryRate;  // 0: the default (192,000)
    // The null output does not run by itself: AdvanceNullAudioOutput moves it and its clock.
    int manualClock;
};
void GetAudioDeviceSettings(AudioDeviceSettings* settings);
void SetAudioDeviceSettings(const AudioDeviceSettings* settings);
void ResetAudioDeviceSettings();
// Manual clock only: mixes `frames` output frames and moves the output clock by as much.
void AdvanceNullAudioOutput(int frames);
// Buffers and devices alive, for leak checks.
int GetAudioLiveObjectCount();

}  // namespace zb::dsound
