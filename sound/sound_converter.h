// Sound data to PCM: a converter over a stream recognises PCM WAV,
// compressed WAV (decoded by the platform's sound-data decoders), Ogg Vorbis
// (libvorbisfile) and MP3, tried in that order, hands out PCM piece by piece
// or all at once, and can be positioned at any sample.
//
// The converter reads its stream but never closes it; it logs nothing (its
// callers do). Used on the main thread only.
#pragma once

#include <cstdint>

#include "file/stream_ops.h"
#include "platform/codec/acm.h"
#include "platform/codec/mpeg_audio_header.h"
#include "platform/codec/wave_format.h"

namespace zb {
using codec::HACMSTREAM;
using codec::HoldsMpeg25Frames;
using codec::kMpegDecoderDelay;
using codec::MpegAudioHeader;
using codec::MpegInfoFrame;
using codec::ParseMpegInfoFrame;
using codec::WAVEFORMATEX;

enum SoundConverterMethod { SOUND_METHOD_PCM = 0, SOUND_METHOD_ACM = 1, SOUND_METHOD_VORBIS = 2 };

struct SoundVorbisFile;  // an OggVorbis_File, allocated by the Vorbis reader

struct SoundConverter {
    int open;
    int atEnd;   // a read found no more data; cleared by a seek
    int method;  // SoundConverterMethod
    StreamOps ops;
    StreamHandle stream;
    int formatOffset, formatSize;  // WAV: the "fmt " chunk's data
    // WAV: the "data" chunk; MP3: first frame to the end of the last; Ogg Vorbis: total PCM bytes.
    int dataOffset, dataSize;
    WAVEFORMATEX pcmFormat;
    struct {
        WAVEFORMATEX* sourceFormat;  // allocated, 18 + cbSize bytes at least
        uint8_t* sourceData;         // the whole compressed data
        int sourceSize;
        HACMSTREAM working, spare;  // the spare is fresh: a backward seek restarts with it
        int consumed;               // source bytes decoded so far
        // MPEG audio (an MP3 file, or MPEG in WAV): the counted frames' samples, the encoder's delay and
        // padding taken off; other compressed WAV: -1 (the decoder's estimate gives the size).
        int totalSamples;
        int leadInBytes;       // decoded PCM before the audio starts (an MP3 encoder's and decoder's delay)
        int64_t decodedBytes;  // PCM the working decoder has made since it started
    } acm;
    struct {
        SoundVorbisFile* file;
        int fileOpen;
        int bytesPerSample;
        int seekable;  // the stream's exact length is known
    } vorbis;
    uint8_t* buffer;  // decoded PCM waiting to be handed out
    int bufferSize;
    int validBytes, readOffset;
    int position;    // PCM bytes from the start of the sound to the next byte handed out
    int movieSound;  // the process-wide movie-sound flag at opening
};

// Set while a movie's sound is loaded; copied by every converter opened meanwhile.
extern int g_movieSoundFlag;
// The bytes per output sample of Ogg Vorbis (2: 16-bit), set when the sound device opens.
extern int g_vorbisBytesPerSample;

// 0; -1 when no reader takes the data or memory fails. The converter is zero-filled first.
int OpenSoundConverter(const StreamOps* ops, StreamHandle stream, SoundConverter* converter);
// Bytes delivered (fewer at the end, 0 at the end); -1 when not open.
int ReadSoundConverter(SoundConverter* converter, void* buffer, int bytes);
int SeekSoundConverter(SoundConverter* converter, int sample);
// PCM bytes of the whole sound: exact, but for compressed WAV other than MPEG audio (the decoder's upper
// bound) and an unseekable Ogg Vorbis stream (44,100 samples of margin).
int GetSoundConverterSize(const SoundConverter* converter);
int GetSoundConverterFormat(const SoundConverter* converter, WAVEFORMATEX* format);
// Allocates (memory manager) and fills the whole PCM, growing past the size reported when the data holds
// more; 0, or -1 when memory fails.
int ConvertWholeSound(SoundConverter* converter, WAVEFORMATEX* format, void** pcm, int* pcmSize);
int CloseSoundConverter(SoundConverter* converter);

// ---------------------------------------------------------------- the readers
// Each returns 0 when it takes the data (the converter's method fields set, buffer size in *bufferSize),
// -1 when it does not; a refusing reader leaves nothing allocated.
int OpenPcmWavReader(SoundConverter* converter, int* bufferSize);
int OpenCompressedWavReader(SoundConverter* converter, int* bufferSize);
int OpenVorbisReader(SoundConverter* converter, int* bufferSize);
int OpenMp3Reader(SoundConverter* converter, int* bufferSize);
void CloseAcmMethod(SoundConverter* converter);
void CloseVorbisMethod(SoundConverter* converter);
// The next piece of PCM into the buffer: bytes made, 0 at the end.
int DecodeAcmPiece(SoundConverter* converter);
int DecodeVorbisPiece(SoundConverter* converter);
// Up to `size` bytes (at most one piece) of Ogg Vorbis PCM straight into `out`; 0 at the end.
int DecodeVorbisInto(SoundConverter* converter, uint8_t* out, int size);
int SeekVorbis(SoundConverter* converter, int sample);
// The ACM method over a source format (allocated, 18 + cbSize bytes) and the whole compressed data
// (allocated), both taken over even on failure: suggests the PCM format and opens the two decoder
// streams. 0, or -1 with both freed. totalSamples: the PCM handed out at most, -1 when the decoder's estimate
// gives the size; leadInSamples: decoded samples dropped at the start.
int OpenAcmMethod(SoundConverter* converter, WAVEFORMATEX* sourceFormat, uint8_t* data, int dataSize, int totalSamples,
                  int leadInSamples);
// Back to the beginning of the data: the spare decoder takes over and a fresh spare is opened.
void RestartAcmDecoder(SoundConverter* converter);

// The MPEG audio frames of an MP3 file or of MPEG audio in WAV.
struct MpegAudioScan {
    int64_t first;      // the first audio frame (an encoder's info frame before it left out), -1 when none
    int64_t end;        // end of the last whole frame
    int64_t samples;    // PCM samples of the audio: the frames', less the encoder's delay and padding
    int leadInSamples;  // decoded samples before the audio starts (0 when no encoder tag gives the delay)
    MpegAudioHeader firstHeader;
};
// Scans bytes[start, end) for frames; false when there is no frame (or the first has no follower).
bool ScanMpegAudio(const uint8_t* bytes, int64_t start, int64_t end, MpegAudioScan* scan);

// Stream helpers of the readers: whole reads, and the stream's size.
bool ReadExact(SoundConverter* converter, void* buffer, int bytes);
int64_t StreamSize(SoundConverter* converter);

}  // namespace zb
