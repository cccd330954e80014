// The media-player service: a DirectShow-style filter graph that plays movie
// files, as far as the movie code uses one.
//
// The movie code talks to this header as it would talk to DirectShow: it
// creates a filter graph manager (MediaCreateFilterGraph plays the role of
// CoCreateInstance(CLSID_FilterGraph)), adds a video renderer of its own (a
// class derived from CBaseVideoRenderer), asks the graph for IMediaControl,
// IMediaSeeking and IBasicAudio, and calls RenderFile. The graph then offers
// the renderer 24-bit RGB pictures (CheckMediaType, SetMediaType) and hands it
// each picture at its presentation time on the graph's own streaming thread
// (DoRenderSample). The audio track goes to an audio renderer (IMediaAudioSink):
// the one the caller added, else the default one of the back end.
//
// Back ends ("ffmpeg", which decodes with libavformat/libavcodec, and "null",
// which can open nothing) are chosen once by ZBLIB_MEDIA, default the first.
// Objects are reference counted (AddRef / Release) as in COM; nothing throws.
//
// Times are REFERENCE_TIME, 100-ns units, from the start of the movie.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/codec/wave_format.h"
#include "platform/com/com.h"
#include "platform/window/window.h"

namespace zb {
struct OsCriticalSection;
}  // namespace zb

namespace zb::dshow {
using codec::WAVEFORMATEX;

// ---------------------------------------------------------------- results and identifiers
using namespace com;
using REFERENCE_TIME = int64_t;

constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT VFW_E_NOT_FOUND = static_cast<HRESULT>(0x80040216u);
constexpr HRESULT VFW_E_UNKNOWN_FILE_TYPE = static_cast<HRESULT>(0x80040240u);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x80040265u);
constexpr HRESULT VFW_E_WRONG_STATE = static_cast<HRESULT>(0x80040227u);
constexpr HRESULT VFW_S_PARTIAL_RENDER = static_cast<HRESULT>(0x00040242);
constexpr HRESULT VFW_E_TIMEOUT = static_cast<HRESULT>(0x8004022Eu);

extern const CLSID CLSID_FilterGraph;
extern const IID IID_IBaseFilter, IID_IGraphBuilder, IID_IMediaControl, IID_IMediaSeeking, IID_IBasicAudio,
    IID_IMediaEvent, IID_IMediaFilter;
extern const GUID MEDIATYPE_Video, MEDIATYPE_Audio, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB32, MEDIASUBTYPE_PCM,
    FORMAT_VideoInfo, FORMAT_WaveFormatEx, FORMAT_None;

// ---------------------------------------------------------------- media types
struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;  // positive: the rows are stored bottom row first; negative: top row first
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter, biYPelsPerMeter;
    uint32_t biClrUsed, biClrImportant;
};

using win32::RECT;

struct VIDEOINFOHEADER {
    RECT rcSource, rcTarget;
    uint32_t dwBitRate, dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};

// A media type as a pin offers it; pbFormat points at a VIDEOINFOHEADER or a
// WAVEFORMATEX as formattype says, owned by whoever made the type.
struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    int32_t bFixedSizeSamples;
    int32_t bTemporalCompression;
    uint32_t lSampleSize;
    GUID formattype;
    uint32_t cbFormat;
    uint8_t* pbFormat;
};
using CMediaType = AM_MEDIA_TYPE;

// ---------------------------------------------------------------- objects
// One picture (or one piece of sound) handed to a renderer; valid only during the call that receives it.
class IMediaSample {
public:
    virtual HRESULT GetPointer(uint8_t** buffer) = 0;
    virtual int32_t GetSize() = 0;
    virtual int32_t GetActualDataLength() = 0;
    // Start and stop times of the sample in stream time.
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;

protected:
    ~IMediaSample() = default;
};

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

enum class MediaFilterKind { VideoRenderer, AudioRenderer };

// A filter the caller adds to the graph. The graph holds a reference from
// AddFilter until the graph is destroyed.
class IBaseFilter : public IUnknown {
public:
    virtual MediaFilterKind GetFilterKind() = 0;
};

// The video renderer base: a filter with one input pin that takes pictures.
// A derived class accepts a type in CheckMediaType, takes note of the agreed
// type in SetMediaType (both called while RenderFile connects the pin) and
// receives every picture in DoRenderSample on the graph's streaming thread.
// The base class counts references and answers QueryInterface for IUnknown
// and IBaseFilter; a renderer made with new is deleted on its last Release.
class CBaseVideoRenderer : public IBaseFilter {
public:
    // The class identifier and name are the caller's; an outer object is not supported (must be null).
    CBaseVideoRenderer(const CLSID& clsid, const char* name, IUnknown* outer, HRESULT* result);

    HRESULT QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    MediaFilterKind GetFilterKind() override { return MediaFilterKind::VideoRenderer; }

    // The class's own operations, in this order.
    virtual HRESULT SetMediaType(const CMediaType* mediaType);
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    virtual HRESULT CheckMediaType(const CMediaType* mediaType) = 0;

    const CLSID& GetClassId() const { return m_clsid; }
    // Samples rendered and samples dropped because they came too late (the graph's count).
    int GetFramesDrawn() const;
    int GetFramesDropped() const;

    // Held by the graph around each DoRenderSample; a derived class takes it
    // too when it reads what DoRenderSample writes. Recursive.
    void LockRenderer();
    void UnlockRenderer();

    // Called by the graph; not for the derived class.
    void CountRenderedInGraph(bool dropped);

protected:
    ~CBaseVideoRenderer() override;

private:
    CLSID m_clsid;
    std::atomic<int> m_references{1};
    std::atomic<int> m_framesDrawn{0}, m_framesDropped{0};
    OsCriticalSection* m_rendererLock;
};

// The audio renderer the graph hands the sound track to: 16-bit PCM in the
// format of Open, written as it is decoded, played while the graph runs. Its
// clock is not the graph's: the graph keeps time itself and writes the sound
// ahead of it.
class IMediaAudioSink : public IBaseFilter {
public:
    MediaFilterKind GetFilterKind() override { return MediaFilterKind::AudioRenderer; }
    // Called by RenderFile; a failure leaves the movie without sound (the file still plays).
    virtual HRESULT Open(const WAVEFORMATEX& format) = 0;
    // Bytes accepted (a multiple of the block size, possibly 0 when full). Called on the streaming thread.
    virtual int Write(const uint8_t* data, int bytes) = 0;
    // Bytes written and not yet played.
    virtual int QueuedBytes() = 0;
    virtual void Run() = 0;
    virtual void Pause() = 0;
    // Drops what was written and not yet played (stop and seek).
    virtual void Flush() = 0;
    // Hundredths of a decibel, 0 (full) to -10000 (silent); balance -10000 (left) to 10000 (right).
    virtual void SetVolume(int32_t volume, int32_t balance) = 0;
    // Everything written has been played (the end of the stream).
    virtual void EndOfStream() = 0;
};

// What RenderFile connected to the graph's renderers.
class IGraphBuilder : public IUnknown {
public:
    // The name is for the caller's own use. Fails with E_POINTER for none.
    virtual HRESULT AddFilter(IBaseFilter* filter, const wchar_t* name) = 0;
    // Opens the file, connects its picture to the added video renderer (a null
    // renderer when none was added) and its sound to the audio renderer.
    // VFW_S_PARTIAL_RENDER when a track could not be played and the other can.
    // Only one file per graph.
    virtual HRESULT RenderFile(const wchar_t* file, const wchar_t* playList) = 0;
};

class IMediaControl : public IUnknown {
public:
    virtual HRESULT Run() = 0;
    // A paused graph shows the picture at the current position and holds it.
    virtual HRESULT Pause() = 0;
    // Stops the streaming; the position stays where it was.
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(int32_t timeoutMs, FILTER_STATE* state) = 0;
};

constexpr uint32_t AM_SEEKING_NoPositioning = 0, AM_SEEKING_AbsolutePositioning = 1, AM_SEEKING_RelativePositioning = 2,
                   AM_SEEKING_PositioningBitsMask = 3;

class IMediaSeeking : public IUnknown {
public:
    // The stream time: where the graph's clock stands in the movie (held while paused or stopped);
    // the stop position once the stream has ended.
    virtual HRESULT GetCurrentPosition(REFERENCE_TIME* current) = 0;
    // The movie's length unless set otherwise.
    virtual HRESULT GetStopPosition(REFERENCE_TIME* stop) = 0;
    virtual HRESULT GetDuration(REFERENCE_TIME* duration) = 0;
    // Either pointer may be null with AM_SEEKING_NoPositioning.
    virtual HRESULT SetPositions(REFERENCE_TIME* current, uint32_t currentFlags, REFERENCE_TIME* stop,
                                 uint32_t stopFlags) = 0;
};

class IBasicAudio : public IUnknown {
public:
    virtual HRESULT put_Volume(int32_t volume) = 0;
    virtual HRESULT get_Volume(int32_t* volume) = 0;
    virtual HRESULT put_Balance(int32_t balance) = 0;
    virtual HRESULT get_Balance(int32_t* balance) = 0;
};

constexpr int32_t EC_COMPLETE = 0x01;
constexpr int32_t EC_ERRORABORT = 0x03;
constexpr int32_t MEDIA_INFINITE = -1;

class IMediaEvent : public IUnknown {
public:
    // Waits until the stream has ended (EC_COMPLETE) or failed (EC_ERRORABORT); VFW_E_TIMEOUT after timeoutMs.
    virtual HRESULT WaitForCompletion(int32_t timeoutMs, int32_t* eventCode) = 0;
};

// The graph's clock. By default the graph keeps time with the system's
// monotonic clock; SetSyncSource(false) makes it render every sample as soon
// as it is decoded (for tests and tools).
class IMediaFilter : public IUnknown {
public:
    virtual HRESULT SetSyncSource(bool useClock) = 0;
};

// ---------------------------------------------------------------- the service
// The role of CoCreateInstance(CLSID_FilterGraph, ..., IID_IGraphBuilder): a new
// filter graph manager with one reference; E_FAIL when the back end cannot make one.
HRESULT MediaCreateFilterGraph(const CLSID& clsid, const IID& iid, void** object);
// A file name for RenderFile: the role of MultiByteToWideChar with the system's
// code page. Names here are the file system's bytes, so each byte becomes one
// wide character and RenderFile hands the same bytes back to the file system.
// False when the name (terminating zero included) needs more than outCount characters.
bool MediaWideFileName(const char* name, wchar_t* out, size_t outCount);
// The chosen back end's name, or null when ZBLIB_MEDIA names none.
const char* GetMediaBackendName();
// Graphs alive (for leak checks in tests).
int GetMediaLiveGraphCount();

// Settings for tests: each refuse or hide flag makes that step fail as a system without it would.
struct MediaServiceSettings {
    int refuseCreate;       // MediaCreateFilterGraph fails (E_FAIL)
    int refuseAddFilter;    // AddFilter fails (E_FAIL)
    int hideBasicAudio;     // QueryInterface finds no IBasicAudio
    int hideMediaControl;   // ... no IMediaControl
    int hideMediaSeeking;   // ... no IMediaSeeking
    int offerTopDownFirst;  // RenderFile offers the renderer top-down RGB24 before bottom-up
};
void GetMediaServiceSettings(MediaServiceSettings* settings);
void SetMediaServiceSettings(const MediaServiceSettings* settings);
void ResetMediaServiceSettings();

}  // namespace zb::dshow
