// zblib public functions: sound. Include "zblib.h".
//
// A sound is a memory sound (the whole file converted to PCM when it loads,
// in up to ten buffers so it can overlap itself) or a stream sound (converted
// while it plays through a six-second ring, refilled by every
// ProcessWindowMessages). Files: WAV (PCM, Microsoft and IMA ADPCM, A-law,
// µ-law, MPEG), Ogg Vorbis and MP3, from archives or the file system.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- sound
// Play types of PlaySoundByHandle.
constexpr int SOUND_PLAY_NORMAL = 0;  // once; returns when the sound has ended
constexpr int SOUND_PLAY_BACK = 1;    // once; returns at once
constexpr int SOUND_PLAY_LOOP = 3;    // looped; returns at once

// What LoadSoundFile makes (0 memory sound; 2 stream sound over the file's bytes in memory;
// 3 stream sound reading the file while it plays; 1 is taken, but LoadSoundFile then refuses
// every file). 0, or -1 for values outside 0-3.
int SetSoundDataType(int dataType);
int GetSoundDataType();
// A sound from a file: buffer count (at most 10) for memory sounds; bufferSharingSound: a stream
// sound whose ring a new stream sound of the same format shares, -1 for none. Handle or -1.
int LoadSoundFile(const char* fileName, int bufferCount, int bufferSharingSound);
// A memory sound from a file image in memory (copied); handle or -1.
int CreateMemorySound(const void* fileImage, int size, int bufferCount);
// A new, empty sound handle (for SetupStreamSoundFromFile); handle or -1.
int AddSoundData();
int DeleteSound(int sound);
int DeleteAllSounds();
// fromTheTop 1 restarts; 0 leaves a playing sound alone and continues a stopped one where it stopped.
int PlaySoundByHandle(int sound, int playType, int fromTheTop);
int StopSoundByHandle(int sound);
// 1 playing, 0 not, -1 invalid.
int CheckSoundPlaying(int sound);
int GetSoundSampleCount(int sound);
int GetSoundLengthMs(int sound);
// Play time in ms; for a stream sound a smooth clock (it restarts from 0 when the sound loops).
int GetSoundTime(int sound);

// How a sound plays, memory and stream sounds alike (a stream sound sharing another's ring shares these).
// 0, or -1 for an invalid sound or a setting its buffers refuse; the getters give -1 for an invalid sound.
int SetSoundVolume(int sound, int volume);        // 0 silent to 255 full (the default), in amplitude; clamped
int GetSoundVolume(int sound);                    // the volume above, 0-255
int SetSoundPan(int sound, int pan);              // -255 left only, 0 both sides (the default), 255 right only
int GetSoundPan(int sound);                       // the pan above, -255 to 255
int SetSoundFrequency(int sound, int frequency);  // play rate in Hz, 100 to 200,000; 0 the sound's own rate
int GetSoundFrequency(int sound);                 // the play rate in Hz
// Moves the sound to timeMs (clamped to its length); a playing sound plays on from there, a stopped one
// continues there when played without from-the-top. 0, or -1 for an invalid sound or a negative time.
int SetSoundTime(int sound, int timeMs);

// Stream sounds built by hand: AddSoundData, then up to three files (each played repeatCount + 1
// times, -1 for ever; dataType 0, 2 or 3 as above), then PrepareStreamSound (writes 4 seconds).
int SetupStreamSoundFromFile(const char* fileName, int repeatCount, int sound, int dataType, int bufferSharingSound);
int PrepareStreamSound(int sound);
// Tops up one stream sound's ring, or all of them (ProcessWindowMessages does this).
int RefillStreamSound(int sound);
int RefillAllStreamSounds();
