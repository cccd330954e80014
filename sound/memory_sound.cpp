// Memory sounds: the whole file converted to PCM at load time and copied into
// one to ten device buffers (duplicates share the first one's memory), so
// the same sound can start again while it still plays. Also the public
// functions that hand stream sounds on to stream_sound.cpp, and loading a
// file by the sound-data type setting.
#include <cstdio>
#include <cstring>

#include "core/error_text.h"
#include "core/log.h"
#include "core/main_window.h"
#include "core/memory.h"
#include "platform/os/os.h"
#include "sound/sound_internal.h"
#include "sound/sound_system.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace dsound;
using namespace codec;

// The gate CreateMemorySound puts decoded PCM through before asking the device for a buffer. The
// block size must agree with channels and bits (16-bit stereo: 2 * 16 / 8 = 4 bytes), so a format
// that passes has a nonzero block size and rate, which the sample and time calculations below
// divide by.
bool IsPlayablePcmFormat(const WAVEFORMATEX& format) {
    return format.wFormatTag == WAVE_FORMAT_PCM && (format.nChannels == 1 || format.nChannels == 2) &&
           (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
           format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8 && format.nSamplesPerSec >= 100 &&
           format.nSamplesPerSec <= 200000;
}

// A null buffer or a failed status query counts as not playing, so callers need no check of their
// own.
bool IsBufferPlaying(IDirectSoundBuffer* buffer) {
    uint32_t status = 0;
    return buffer && buffer->GetStatus(&status) == DS_OK && (status & DSBSTATUS_PLAYING);
}

// Measures the stream by seeking to its end, then rewinds and reads it in one go. The caller owns
// the returned block and releases it with FreeMemory; on failure the result is null and the size
// stays 0.
uint8_t* ReadWholeStream(const StreamOps* ops, StreamHandle stream, int* size, const char* memoryMessage) {
    *size = 0;
    if (ops->seek(stream, 0, STREAM_SEEK_END) != 0) return nullptr;
    int64_t length = ops->tell(stream);
    // The size is handed back as an int, hence the upper limit. The rewind comes last, as the read
    // below must start at the first byte.
    if (length < 0 || length > 0x7FFFFFFF || ops->seek(stream, 0, STREAM_SEEK_SET) != 0) return nullptr;
    // An empty stream still gets one byte, so it returns a non-null block with size 0;
    // CreateMemorySound then refuses that size.
    auto* bytes = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(length > 0 ? length : 1)));
    if (!bytes) {
        // The message holds a file name, so it goes through "%s": a percent sign in the name must
        // not be taken for a format.
        WriteLogFormat("%s", memoryMessage);
        return nullptr;
    }
    if (ops->read(bytes, 1, static_cast<size_t>(length), stream) != static_cast<size_t>(length)) {
        FreeMemory(bytes);
        return nullptr;
    }
    *size = static_cast<int>(length);
    return bytes;
}

namespace {
// Fills one buffer from the PCM. The caller passes the same `shared` pointer, null at first, for
// the buffers of one sound: the first call copies and notes the address it locked, and a duplicate
// that locks to that address skips the copy.
bool CopyIntoBuffer(IDirectSoundBuffer* buffer, const uint8_t* pcm, int size, const void** shared) {
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    if (buffer->Lock(0, static_cast<uint32_t>(size), &region1, &bytes1, &region2, &bytes2, 0) != DS_OK) {
        WriteLogFormat("サウンドデータの転送に失敗しました_1");
        return false;
    }
    // Duplicates that share the first buffer's memory already hold the data.
    if (region1 != *shared) {
        memcpy(region1, pcm, bytes1);
        // A lock can come back in two parts; the second continues the PCM where the first stopped.
        if (region2) memcpy(region2, pcm + bytes1, bytes2);
        if (!*shared) *shared = region1;
    }
    // Each successful lock is undone here, also when the copy was skipped.
    if (buffer->Unlock(region1, bytes1, region2, bytes2) != DS_OK) {
        WriteLogFormat("サウンドデータの転送に失敗しました_2");
        return false;
    }
    return true;
}

// Returns a buffer or ends the program, so callers do not test for null.
IDirectSoundBuffer* CreatePcmBuffer(const WAVEFORMATEX& format, int size) {
    DSBUFFERDESC desc{
        sizeof(DSBUFFERDESC),
        DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS,
        static_cast<uint32_t>(size), 0, &format};
    IDirectSoundBuffer* buffer = nullptr;
    if (g_sound.device->CreateSoundBuffer(&desc, &buffer, nullptr) == DS_OK) return buffer;
    // The second try gives up frequency control and playing on without the focus; on such a buffer
    // a later frequency change is refused.
    desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
    if (g_sound.device->CreateSoundBuffer(&desc, &buffer, nullptr) == DS_OK) return buffer;
    FatalError("DirectSoundBuffer の作成に失敗しました");
}

int FailMemorySound(int handle) {
    DeleteSound(handle);
    return -1;
}
}  // namespace

}  // namespace zb

using namespace zb;

// Decodes the file image to PCM, then builds the buffers and fills them. The record is taken
// first, so every later failure must go through FailMemorySound to give the handle back.
int CreateMemorySound(const void* fileImage, int size, int bufferCount) {
    if (!g_sound.device || bufferCount > SOUND_MAX_BUFFERS || !fileImage || size <= 0) return -1;
    if (bufferCount < 1) bufferCount = 1;
    int handle = AddSoundData();
    if (handle == -1) return -1;
    SoundRecord* record = LookUpSound(handle);
    StreamHandle stream = OpenMemoryStream(fileImage, static_cast<size_t>(size));
    SoundConverter converter;
    if (!stream || OpenSoundConverter(GetMemoryStreamOps(), stream, &converter) != 0) {
        if (stream) GetMemoryStreamOps()->close(stream);
        WriteLogFormat("音声ファイルのＰＣＭへの変換に失敗しました");
        return FailMemorySound(handle);
    }
    WAVEFORMATEX format{};
    void* pcm = nullptr;
    int pcmSize = 0;
    int converted = ConvertWholeSound(&converter, &format, &pcm, &pcmSize);
    // The converter reads through the stream, so it is closed before it.
    CloseSoundConverter(&converter);
    GetMemoryStreamOps()->close(stream);
    if (converted != 0) {
        WriteLogFormat("音声ファイルを格納するメモリ領域の確保に失敗しました");
        return FailMemorySound(handle);
    }
    // A format the device cannot play, or less PCM than its smallest buffer, is refused before a buffer is
    // asked for (a buffer the device refuses ends the program).
    if (!IsPlayablePcmFormat(format) || pcmSize < format.nBlockAlign || pcmSize < static_cast<int>(DSBSIZE_MIN) ||
        pcmSize > static_cast<int>(DSBSIZE_MAX)) {
        // The record does not hold the PCM yet, so it is freed here; from the assignment below on,
        // it belongs to the record.
        FreeMemory(pcm);
        WriteLogFormat("音声ファイルのＰＣＭへの変換に失敗しました");
        return FailMemorySound(handle);
    }
    record->format = format;
    record->pcmData = static_cast<uint8_t*>(pcm);
    record->pcmSize = pcmSize;
    record->buffers[0] = {1, CreatePcmBuffer(format, pcmSize)};
    record->bufferCount = 1;
    for (int i = 1; i < bufferCount; ++i) {
        IDirectSoundBuffer* duplicate = nullptr;
        // A refused duplicate is no failure: the sound keeps the buffers it has. If five are asked
        // for and the fourth is refused, bufferCount stays 3 and just those entries are used.
        if (g_sound.device->DuplicateSoundBuffer(record->buffers[0].buffer, &duplicate) != DS_OK) break;
        record->buffers[i] = {1, duplicate};
        record->bufferCount = i + 1;
    }
    const void* shared = nullptr;
    for (int i = 0; i < record->bufferCount; ++i)
        if (!CopyIntoBuffer(record->buffers[i].buffer, record->pcmData, pcmSize, &shared))
            return FailMemorySound(handle);
    return handle;
}

namespace zb {
// Declared ahead because LoadSoundFile calls it before its definition.
int LoadSoundFileInternal(const char* fileName, int bufferCount, int bufferSharingSound);
}  // namespace zb

int LoadSoundFile(const char* fileName, int bufferCount, int bufferSharingSound) {
    zb::PublicCall call("LoadSoundFile");
    char name[OS_MAX_PATH];
    const char* internalName = call.ProgramString(fileName, name, sizeof(name));
    // Only a name that was given but could not be converted fails here; a null name goes on and is
    // refused by LoadSoundFileInternal.
    if (fileName && !internalName) return call.Failed();
    return call.Result(zb::LoadSoundFileInternal(internalName, bufferCount, bufferSharingSound));
}

// Types 2 and 3 set up a stream sound and ignore bufferCount; type 0 loads a memory sound and
// ignores bufferSharingSound.
int zb::LoadSoundFileInternal(const char* fileName, int bufferCount, int bufferSharingSound) {
    if (!g_sound.device || !fileName) return -1;
    int dataType = g_sound.dataType;
    if (dataType == 2 || dataType == 3) {
        int handle = AddSoundData();
        if (handle == -1) return -1;
        if (SetupStreamSoundFromFile(fileName, 0, handle, dataType, bufferSharingSound) != 0) {
            DeleteSound(handle);
            return -1;
        }
        PrepareStreamSound(handle);
        return handle;
    }
    // Type 1 is no stream form: nothing would convert its data.
    if (dataType != 0) return -1;
    const StreamOps* ops = GetDefaultStreamOps();
    StreamHandle stream = OpenStreamFile(fileName, 0, 1, 0);
    if (!stream) {
        WriteLogFormat("右記のファイルのオープンに失敗しました：%s", fileName);
        WriteLogFormat("右記の音声ファイルのロードに失敗しました_1：%s", fileName);
        return -1;
    }
    int size = 0;
    char memoryMessage[1200];
    snprintf(memoryMessage, sizeof(memoryMessage), "右記のファイルのロードに必要なメモリの確保に失敗しました：%s",
             fileName);
    uint8_t* image = ReadWholeStream(ops, stream, &size, memoryMessage);
    ops->close(stream);
    if (!image) {
        WriteLogFormat("右記の音声ファイルのロードに失敗しました_1：%s", fileName);
        return -1;
    }
    // CreateMemorySound refuses too large a count, so it is cut to the limit here; a count below 1
    // is raised to 1 there.
    int handle = CreateMemorySound(image, size, bufferCount < SOUND_MAX_BUFFERS ? bufferCount : SOUND_MAX_BUFFERS);
    FreeMemory(image);
    if (handle == -1) {
        WriteLogFormat("右記の音声ファイルのロードに失敗しました_2：%s", fileName);
        return -1;
    }
    return handle;
}

// Plays move round the buffers, and nextBuffer names the one used last. Its cursor is read before
// moving on, so a play that continues can start the next buffer where the last one stood. With
// three buffers the index runs 1, 2, 0.
int PlaySoundByHandle(int sound, int playType, int fromTheTop) {
    SoundRecord* record = LookUpSound(sound);
    if (!record) return -1;
    if (record->streamFlag) return PlayStreamSound(sound, record, playType, fromTheTop);
    if (record->bufferCount < 1) return -1;
    uint32_t cursor = 0;
    record->buffers[record->nextBuffer].buffer->GetCurrentPosition(&cursor, nullptr);
    record->nextBuffer = (record->nextBuffer + 1) % record->bufferCount;
    IDirectSoundBuffer* buffer = record->buffers[record->nextBuffer].buffer;
    if (IsBufferPlaying(buffer)) {
        if (!fromTheTop) return 0;
        buffer->Stop();
    }
    buffer->SetCurrentPosition(fromTheTop == 1 ? 0 : cursor);
    buffer->Play(0, 0, playType == SOUND_PLAY_LOOP ? DSBPLAY_LOOPING : 0);
    // A normal play blocks, pumping window messages, until no buffer of the sound plays or the
    // pump returns nonzero. Comparing with 1 also ends the wait when the handle becomes invalid
    // meanwhile (-1).
    if (playType == SOUND_PLAY_NORMAL) {
        while (PumpWindowMessages() == 0 && CheckSoundPlaying(sound) == 1) OsSleep(1);
    }
    return 0;
}

// Stops every overlapping play. The cursors stay where they are, so a later play not from the top
// can continue.
int StopSoundByHandle(int sound) {
    SoundRecord* record = LookUpSound(sound);
    if (!record) return -1;
    if (record->streamFlag) return StopStreamSound(sound, record);
    for (int i = 0; i < record->bufferCount; ++i)
        if (IsBufferPlaying(record->buffers[i].buffer)) record->buffers[i].buffer->Stop();
    return 0;
}

// Returns 1 while at least one buffer plays, 0 when none does and -1 for an invalid handle.
int CheckSoundPlaying(int sound) {
    SoundRecord* record = LookUpSound(sound);
    if (!record) return -1;
    if (record->streamFlag) return CheckStreamSoundPlaying(sound, record);
    for (int i = 0; i < record->bufferCount; ++i)
        if (IsBufferPlaying(record->buffers[i].buffer)) return 1;
    return 0;
}

// A sample here covers all channels: 176400 bytes of 16-bit stereo, at 4 bytes each, give 44100.
int GetSoundSampleCount(int sound) {
    SoundRecord* record = LookUpSound(sound);
    if (!record) return -1;
    if (record->streamFlag) return record->stream.totalSamples;
    return record->format.nBlockAlign ? record->pcmSize / record->format.nBlockAlign : 0;
}

int GetSoundLengthMs(int sound) {
    SoundRecord* record = LookUpSound(sound);
    if (!record || record->format.nSamplesPerSec == 0) return -1;
    int samples = GetSoundSampleCount(sound);
    // Multiplied in 64 bits, since a sound of about 2.1 million samples, under a minute at 44100
    // Hz, would already overflow an int.
    return static_cast<int>(static_cast<int64_t>(samples) * 1000 / record->format.nSamplesPerSec);
}

// With overlapping plays the time is that of the buffer started last. The byte cursor is divided
// by bytes per second: 88200 * 1000 / (4 * 44100) = 500 ms.
int GetSoundTime(int sound) {
    SoundRecord* record = LookUpSound(sound);
    if (!record) return -1;
    if (record->streamFlag) return GetStreamSoundTime(sound, record);
    if (record->bufferCount < 1 || record->format.nBlockAlign == 0 || record->format.nSamplesPerSec == 0) return 0;
    uint32_t cursor = 0;
    record->buffers[record->nextBuffer].buffer->GetCurrentPosition(&cursor, nullptr);
    return static_cast<int>(static_cast<int64_t>(cursor) * 1000 /
                            (static_cast<int64_t>(record->format.nBlockAlign) * record->format.nSamplesPerSec));
}
