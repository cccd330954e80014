// The contract between the filter graph (filter_graph.cpp, shared by every
// back end) and the back ends that read and decode files: a back end opens a
// file as a MediaSource, which the graph then drives from its decoding thread.
#pragma once

#include "platform/media/media.h"

namespace zb::dshow {

// What the source found in the file. Sizes are checked by the source before it reports them.
struct MediaStreamInfo {
    bool hasVideo;
    int width, height;             // of the picture as converted
    REFERENCE_TIME frameDuration;  // nominal, > 0 when hasVideo
    bool hasAudio;                 // a track the source can decode to 16-bit PCM
    int sampleRate, channels;      // channels 1 or 2
    REFERENCE_TIME duration;       // 0 when the file does not say
};

// Where a source reads its bytes from: a file or a block of memory.
struct MediaByteReader {
    void* context;
    // Bytes read (0 at the end), -1 on failure.
    int (*read)(void* context, uint8_t* buffer, int size);
    // origin: 0 from the start, 1 from the current position, 2 from the end; the new position or -1.
    int64_t (*seek)(void* context, int64_t offset, int origin);
    int64_t size;                  // -1 when unknown
    void (*close)(void* context);  // may be null
};

enum class MediaUnitKind { Video, Audio, End, Error };

// One decoded unit. A picture stays in the source until ConvertPicture; PCM
// is valid until the next call.
struct MediaUnit {
    MediaUnitKind kind;
    REFERENCE_TIME start, stop;
    const uint8_t* pcm;  // audio: interleaved 16-bit samples
    int pcmBytes;
};

class MediaSource {
public:
    virtual ~MediaSource() = default;
    virtual const MediaStreamInfo& Info() = 0;
    // The next unit in file order. After End or Error it keeps returning the same.
    virtual MediaUnit DecodeNext() = 0;
    // Writes the picture of the last Video unit as blue, green, red bytes,
    // rows of pitch bytes, into width x height of the info (rows bottom first when bottomUp).
    virtual void ConvertPicture(uint8_t* pixels, int pitch, bool bottomUp) = 0;
    // Moves to the key frame at or before the time; the units that follow may start before it. False on failure.
    virtual bool Seek(REFERENCE_TIME position) = 0;
};

struct MediaBackend {
    const char* name;
    const char* description;
    // A source over the reader, or null with *result saying why (VFW_E_UNKNOWN_FILE_TYPE, ...).
    // The source owns the reader from the call on (it closes it, also on failure).
    MediaSource* (*openSource)(const MediaByteReader& reader, HRESULT* result);
};

extern const MediaBackend g_ffmpegMediaBackend;
extern const MediaBackend g_nullMediaBackend;

// The settings in force (media.h: MediaServiceSettings).
MediaServiceSettings CurrentMediaServiceSettings();
// The back end ZBLIB_MEDIA names, else the first; null when it names none.
const MediaBackend* ChooseMediaBackend();
// A reader over a file of the file system; false when it cannot be opened.
bool OpenMediaFileReader(const char* path, MediaByteReader* reader);
// A reader over memory the caller keeps until the reader is closed.
bool OpenMediaMemoryReader(const void* data, size_t size, MediaByteReader* reader);
// The audio renderer used when the caller added none: a buffer on the audio device (dsound_audio_sink.cpp).
IMediaAudioSink* CreateDefaultMediaAudioSink();
// The video renderer used when the caller added none: it accepts RGB24 and discards the pictures.
CBaseVideoRenderer* CreateNullVideoRenderer();

}  // namespace zb::dshow
