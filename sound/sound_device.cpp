// Opening and closing the sound device, with the device report in the log.
//
// The device plays through a software mixer (platform/audio); a silent
// looping buffer keeps its output running for as long as it is open, so a
// sound that starts does not wait for the output to wake up.
#include <cstring>

#include "core/hooks.h"
#include "core/log.h"
#include "sound/sound_internal.h"
#include "sound/sound_system.h"
#include "zblib.h"

namespace zb {
using namespace dsound;
using namespace codec;

// Brings the DirectSound device up and down and keeps its state in g_sound, where a non-null
// device pointer means the device is open. Opening creates and initialises the device, sets its
// cooperative level, prepares the primary buffer and a looping silent one, resets the sound
// settings, logs the device's abilities and finally publishes the refill hook. Closing deletes the
// sounds while the device still exists, withdraws the hook and then releases the buffers and the
// device. The sound data type and movie-sound flag are plain settings reached through small
// accessors.
SoundState g_sound;

namespace {
const char* YesNo(uint32_t flags, uint32_t flag) { return (flags & flag) ? "OK" : "NO"; }

// Copes with a half-finished opening, where primary may still be null. Clearing the device pointer
// is what allows OpenSoundDevice to be called again.
void ReleaseDevice() {
    if (g_sound.primary) g_sound.primary->Release();
    g_sound.primary = nullptr;
    if (g_sound.device) g_sound.device->Release();
    g_sound.device = nullptr;
}

void RefillHook() { RefillAllStreamSounds(); }

// Has static lifetime because g_hooks keeps a pointer to it while the device is open.
const SoundHooks kSoundHooks = {RefillHook};

void StartSilentBuffer() {
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
    // 400 bytes are 100 frames of 4 bytes, about 2.3 ms at 44,100 Hz, repeated by looping. Global
    // focus keeps the buffer playing when the program loses the focus.
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_STATIC | DSBCAPS_GLOBALFOCUS, 400, 0, &format};
    IDirectSoundBuffer* silent = nullptr;
    if (g_sound.device->CreateSoundBuffer(&desc, &silent, nullptr) != DS_OK) {
        WriteLog("無音バッファの作成に失敗しました");
        return;
    }
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    if (silent->Lock(0, 400, &region1, &bytes1, &region2, &bytes2, 0) != DS_OK) {
        WriteLog("無音バッファのロックに失敗しました");
        silent->Release();
        return;
    }
    // Zero is silence for 16-bit samples, which are signed.
    memset(region1, 0, bytes1);
    if (region2) memset(region2, 0, bytes2);
    silent->Unlock(region1, bytes1, region2, bytes2);
    silent->Play(0, 0, DSBPLAY_LOOPING);
    g_sound.silent = silent;
}

int LogOutputDevice(const GUID*, const char* description, const char* module, void*) {
    WriteLogFormat("モジュール名:%15s  ドライバ記述:%s ", module, description);
    // A non-zero result asks DirectSound to go on to the next device.
    return 1;
}

void WriteDeviceReport() {
    LogIndent();
    DSCAPS caps{};
    // DirectSound requires the structure's size to be filled in before GetCaps.
    caps.dwSize = sizeof(caps);
    g_sound.device->GetCaps(&caps);
    WriteLog("DirectSound デバイスを列挙します\n");
    LogIndent();
    AudioModule* module = LoadAudioModule("DSOUND.DLL");
    if (!module) {
        WriteLog("DSOUND.DLL のロードに失敗しました\n");
        // Both indents made above are undone on each early return, or later log lines would stay
        // shifted.
        LogUnindent();
        LogUnindent();
        return;
    }
    auto enumerate =
        reinterpret_cast<DirectSoundEnumerateFunction>(GetAudioModuleProc(module, "DirectSoundEnumerateA"));
    if (!enumerate) {
        FreeAudioModule(module);
        WriteLog("DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n");
        LogUnindent();
        LogUnindent();
        return;
    }
    enumerate(LogOutputDevice, nullptr);
    LogUnindent();
    WriteLogFormat("最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
                   caps.dwMaxSecondarySampleRate / 1000.0, caps.dwMinSecondarySampleRate / 1000.0);
    WriteLogFormat("総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n", caps.dwTotalHwMemBytes / 1024.0,
                   caps.dwFreeHwMemBytes / 1024.0);
    WriteLog("利用可能サンプリング精度\n");
    WriteLogFormat(" プライマリ １６bit = %s  ８bit = %s ", YesNo(caps.dwFlags, DSCAPS_PRIMARY16BIT),
                   YesNo(caps.dwFlags, DSCAPS_PRIMARY8BIT));
    WriteLogFormat(" セカンダリ １６bit = %s  ８bit = %s \n", YesNo(caps.dwFlags, DSCAPS_SECONDARY16BIT),
                   YesNo(caps.dwFlags, DSCAPS_SECONDARY8BIT));
    WriteLog("利用可能チャンネル\n");
    WriteLogFormat(" プライマリ MONO = %s  STEREO = %s ", YesNo(caps.dwFlags, DSCAPS_PRIMARYMONO),
                   YesNo(caps.dwFlags, DSCAPS_PRIMARYSTEREO));
    WriteLogFormat(" セカンダリ MONO = %s  STEREO = %s \n", YesNo(caps.dwFlags, DSCAPS_SECONDARYMONO),
                   YesNo(caps.dwFlags, DSCAPS_SECONDARYSTEREO));
    LogUnindent();
    // Freed only now, since the enumeration function lives in the module.
    FreeAudioModule(module);
}
}  // namespace

int OpenSoundDevice() {
    if (g_sound.device) return -1;
    WriteLog("DirectSound の初期化を行います\n");
    WriteLog("DirectSound インターフェースの取得を行います....  ");
    IDirectSound* device = nullptr;
    if (CreateDirectSoundObject(&device) != DS_OK) {
        WriteLog("DirectSoundインターフェースの作成に失敗しました\n");
        return -1;
    }
    // Stored before initialisation so that ReleaseDevice can release it on the failure paths
    // below.
    g_sound.device = device;
    WriteLog("成功\n");
    WriteLog("引き続きインターフェースの初期化処理...  ");
    if (device->Initialize(nullptr) != DS_OK) {
        WriteLog("初期化に失敗しました\n");
        ReleaseDevice();
        return -1;
    }
    WriteLog("成功\n");
    AudioOutputInfo output;
    GetAudioOutputInfo(&output);
    // Having only the silent output does not fail the opening; it is just logged.
    if (output.fallbackReason[0]) WriteLog("音声出力装置を開けなかったため、無音の出力で再生します\n");
    // The desktop window: sound goes on whichever window has the focus.
    if (device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY) != DS_OK) {
        WriteLog("DirectSoundの協調レベルの設定に失敗しました\n");
        ReleaseDevice();
        return -1;
    }
    // A primary buffer must be described with size 0 and no format; its format is set separately
    // below.
    DSBUFFERDESC primaryDesc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    if (device->CreateSoundBuffer(&primaryDesc, &g_sound.primary, nullptr) != DS_OK) {
        WriteLog("DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
        ReleaseDevice();
        return -1;
    }
    DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    device->GetCaps(&caps);
    WAVEFORMATEX primaryFormat{};
    primaryFormat.wFormatTag = WAVE_FORMAT_PCM;
    primaryFormat.nChannels = (caps.dwFlags & DSCAPS_PRIMARYSTEREO) ? 2 : 1;
    primaryFormat.wBitsPerSample = (caps.dwFlags & DSCAPS_PRIMARY16BIT) ? 16 : 8;
    // The rate is capped at 44,100 Hz: a device maximum of 48,000 gives 44,100, and one of 22,050
    // stays as it is.
    primaryFormat.nSamplesPerSec = caps.dwMaxSecondarySampleRate >= 44100 ? 44100 : caps.dwMaxSecondarySampleRate;
    // 16-bit stereo gives 2 * 2 = 4 bytes a frame, so 176,400 bytes a second at 44,100 Hz.
    primaryFormat.nBlockAlign = static_cast<uint16_t>(primaryFormat.wBitsPerSample / 8 * primaryFormat.nChannels);
    primaryFormat.nAvgBytesPerSec = primaryFormat.nSamplesPerSec * primaryFormat.nBlockAlign;
    if (g_sound.primary->SetFormat(&primaryFormat) != DS_OK)
        WriteLog("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
    StartSilentBuffer();
    g_sound.dataType = 0;
    // An empty list needs -1, because 0 is a valid slot.
    g_sound.streamListHead = g_sound.streamListTail = -1;
    g_vorbisBytesPerSample = 2;
    WriteDeviceReport();
    WriteLog("DirectSound の初期化は正常に終了しました\n");
    DeleteAllSounds();
    // Published last, so a refill through the hook finds the list and table already reset.
    g_hooks.sound = &kSoundHooks;
    return 0;
}

int CloseSoundDevice() {
    if (!g_sound.device) return -1;
    // Must come before ReleaseDevice: once g_sound.device is null, handle lookups fail and the
    // sounds could no longer be deleted.
    DeleteAllSounds();
    g_hooks.sound = nullptr;
    if (g_sound.primary) g_sound.primary->Stop();
    if (g_sound.silent) {
        g_sound.silent->Stop();
        g_sound.silent->Release();
        g_sound.silent = nullptr;
    }
    ReleaseDevice();
    WriteLog("DirectSound の終了処理は正常に終了しました\n");
    return 0;
}

}  // namespace zb

using namespace zb;

int SetSoundDataType(int dataType) {
    // A value outside 0 to 3 is refused and the current setting stays.
    if (dataType < 0 || dataType > 3) return -1;
    g_sound.dataType = dataType;
    return 0;
}

int GetSoundDataType() { return g_sound.dataType; }

namespace zb {

// Affects only converters opened afterwards; those already open keep the value they copied.
void SetMovieSoundFlag(int flag) { g_movieSoundFlag = flag; }
int GetMovieSoundFlag() { return g_movieSoundFlag; }

}  // namespace zb
