// The sound subsystem's records, shared by its files: the device state, the
// 4,096-slot sound table, the sound record with its stream state, and the
// helpers the memory-sound and stream-sound code call across.
#pragma once

#include <cstdint>

#include "core/handle_table.h"
#include "file/stream_ops.h"
#include "platform/audio/audio_device.h"
#include "sound/sound_converter.h"

namespace zb {
using codec::WAVEFORMATEX;
using dsound::IDirectSound;
using dsound::IDirectSoundBuffer;

constexpr int SOUND_TABLE_SIZE = 4096;
constexpr int SOUND_MAX_BUFFERS = 10;
constexpr int SOUND_MAX_STREAM_ENTRIES = 3;
constexpr int SOUND_HANDLE_TYPE = HandleKind(2);
// Write position of a stream sound that has written nothing since it was prepared.
constexpr int STREAM_NOTHING_WRITTEN = -800;

struct StreamEntry {
    int8_t repeatCount;  // -1 for ever; n plays the entry n + 1 times
    int dataType;        // 0, 2 or 3
    uint8_t* data;       // owned; none for type 3
    int dataSize;
    StreamOps ops;
    StreamHandle stream;
    int loopStartSample;
    int endSample;  // -1: the whole data
    SoundConverter converter;
};

struct StreamState {
    int playType;
    int bufferOwner;  // -1: own ring; else the stream sound whose ring this one shares
    int sharerCount;
    int currentUser;  // the sound using this (owner's) ring now; -1 none
    int ringContent;  // the sound whose data and cursor this (owner's) ring holds; -1 none
    int deletePending;
    int ringSize;
    int writePosition;
    int guardPosition;
    StreamEntry entries[SOUND_MAX_STREAM_ENTRIES];
    uint8_t closeFlags[SOUND_MAX_STREAM_ENTRIES];
    int entryCount;
    int currentEntry;
    int repeatCounter;
    int readPosition;
    int totalSamples;
    int playedBytes;
    int previousCursor;
    uint8_t prepared, endReached, loopPending, allConsumed;
    int loopPosition;
    int endRingOffset, cursorAtEnd;
    int loopRingOffset;
    int listPrevious, listNext;  // the stream-sound list, by slot; -1 ends
};

struct SoundBufferSlot {
    int inUse;
    IDirectSoundBuffer* buffer;
};

struct SoundRecord {
    int checkNumber;
    SoundBufferSlot buffers[SOUND_MAX_BUFFERS];
    WAVEFORMATEX format;
    int streamFlag;
    StreamState stream;
    uint8_t* pcmData;
    int pcmSize;
    int bufferCount;
    int nextBuffer;
};

struct SoundState {
    IDirectSound* device;
    IDirectSoundBuffer* primary;
    IDirectSoundBuffer* silent;
    int dataType;
    int streamListHead, streamListTail;  // slots; -1 empty
    // Sounds and stream sounds.
    HandleTable<SoundRecord, SOUND_HANDLE_TYPE, SOUND_TABLE_SIZE> handles;
};
extern SoundState g_sound;

// The record of a valid handle while the device is open; null otherwise.
SoundRecord* LookUpSound(int handle);
inline int SoundSlot(int handle) { return handle & 0xFFFF; }

// Stream sounds (stream_sound.cpp): the stream forms of the public functions.
int PlayStreamSound(int handle, SoundRecord* sound, int playType, int fromTheTop);
int StopStreamSound(int handle, SoundRecord* sound);
int CheckStreamSoundPlaying(int handle, SoundRecord* sound);
int GetStreamSoundTime(int handle, SoundRecord* sound);
// Releases what the stream sound holds; 1 when it must stay (others still share its ring).
int ReleaseStreamSound(int handle, SoundRecord* sound);
// The ring a stream sound plays through (its own or its owner's).
IDirectSoundBuffer* StreamRingBuffer(SoundRecord* sound);

// Moves a stream sound to `sample` (clamped to its length) of its entries played one after another; the
// ring is written anew from there and a playing sound plays on. 0, or -1 when another sound uses its ring.
int SeekStreamSound(int handle, SoundRecord* sound, int sample);

// The record's slot freed and the table's counts lowered (the record's contents already released).
void FreeSoundSlot(int handle);
// The buffer's playing bit.
bool IsBufferPlaying(IDirectSoundBuffer* buffer);
// A PCM format the device can play: 8 or 16 bits, mono or stereo, a rate it takes.
bool IsPlayablePcmFormat(const WAVEFORMATEX& format);
// The whole stream into memory (seek to the end, tell, seek to the start, read); null on failure, with
// the allocation failure logged as `memoryMessage` (formatted) when memory was the cause.
uint8_t* ReadWholeStream(const StreamOps* ops, StreamHandle stream, int* size, const char* memoryMessage);

}  // namespace zb
