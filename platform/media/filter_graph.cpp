// The filter graph manager shared by every back end: it opens a file as the
// back end's MediaSource, connects the picture to the video renderer and the
// sound to the audio renderer, and runs two threads.
//
// - The decoding thread reads units from the source ahead of time into two
//   queues (pictures already converted to the renderer's RGB24 layout, PCM).
// - The streaming thread hands each picture to the renderer when the graph's
//   clock reaches its start time (a picture that is already followed by a due
//   one is dropped), writes the sound to the audio renderer so that it plays
//   in time with the clock, and ends the stream (EC_COMPLETE).
//
// The clock is the system's monotonic one, in stream time: the position at
// the last Run plus the time since. A seek (SetPositions) empties both queues
// and starts a new generation; units of an older one are thrown away. After a
// seek, and at a Run with nothing decoded yet, the clock waits for the first
// unit (pre-roll), so that the first picture is not late from the start.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>  // (not <chrono>: its "µs" does not convert to the library's code page)
#include <vector>

#include "platform/media/media_backend.h"
#include "platform/os/os.h"

namespace zb::dshow {
using namespace codec;

namespace {

// Raised in the constructor and lowered as the destructor's last step. It is atomic because
// separate graphs share no lock.
std::atomic<int> g_liveGraphs{0};

// About 228 years in 100 ns units. It is small enough that adding two such values, as SetPositions
// can, stays far inside 64 bits.
constexpr REFERENCE_TIME kUnknownDuration = REFERENCE_TIME(1) << 56;
constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;
// Pictures decoded ahead: wanted, and at most (fewer for large pictures: the queue holds at most 96 MB).
constexpr size_t kVideoAhead = 4, kVideoMost = 16, kVideoQueueBytes = 96u << 20;
constexpr REFERENCE_TIME kAudioAhead = kUnitsPerSecond / 2, kAudioMost = 4 * kUnitsPerSecond;
constexpr REFERENCE_TIME kAudioSlack = 400000;     // 40 ms: sound this far off the clock is moved back in line
// Times here are in 100 ns units, so the waits divide by 10 to get microseconds.
constexpr REFERENCE_TIME kStreamingTick = 100000;  // 10 ms between sound refills at the most

// The steady clock's zero point is arbitrary, so only differences between two results mean
// anything.
REFERENCE_TIME MonotonicNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           100;
}

// The inverse of MediaWideFileName: each wide character is one byte of the name.
bool NarrowFileName(const wchar_t* wide, char* out, size_t outSize) {
    size_t length = 0;
    // The length test keeps one byte for the terminator: with outSize 4, three characters fit and
    // a fourth is refused.
    for (; wide[length]; ++length) {
        // wchar_t is signed on Linux and unsigned on Windows: compared as a wide code unit.
        if (length + 1 >= outSize || static_cast<uint32_t>(wide[length]) > 0xFF) return false;
        out[length] = static_cast<char>(static_cast<unsigned char>(wide[length]));
    }
    out[length] = 0;
    return true;
}

struct VideoFrame {
    REFERENCE_TIME start, stop;
    std::vector<uint8_t> pixels;
};

// start is the time of the first byte of pcm and does not move as offset grows; the time of the
// next unwritten byte is start plus the duration of offset bytes.
struct AudioChunk {
    REFERENCE_TIME start;
    std::vector<uint8_t> pcm;
    size_t offset;  // bytes already written to the sink
};

// Lends a queued picture to the renderer without copying it. It lives on RenderFrame's stack and
// only refers to the frame, so its pointer is invalid once that call returns.
class FrameSample final : public IMediaSample {
public:
    FrameSample(VideoFrame& frame) : m_frame(frame) {}
    HRESULT GetPointer(uint8_t** buffer) override {
        if (!buffer) return E_POINTER;
        *buffer = m_frame.pixels.data();
        return S_OK;
    }
    int32_t GetSize() override { return static_cast<int32_t>(m_frame.pixels.size()); }
    int32_t GetActualDataLength() override { return GetSize(); }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override {
        if (!start || !stop) return E_POINTER;
        *start = m_frame.start;
        *stop = m_frame.stop;
        return S_OK;
    }

private:
    VideoFrame& m_frame;
};

// One lock guards the playback state, and methods ending in Locked expect the caller to hold it.
// What RenderFile sets up before starting the threads (source, connections, format) is afterwards
// only read. From then on only the decoding thread seeks or decodes the source; other threads ask
// for a seek through m_seekPending.
class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaSeeking,
                          public IBasicAudio,
                          public IMediaEvent,
                          public IMediaFilter {
public:
    FilterGraph() { ++g_liveGraphs; }

    HRESULT QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override { return ++m_references; }
    uint32_t Release() override {
        uint32_t left = --m_references;
        // The destructor joins both threads, so the last reference must not be dropped on either
        // of them, for example from inside a renderer's drawing call.
        if (left == 0) delete this;
        return left;
    }

    HRESULT AddFilter(IBaseFilter* filter, const wchar_t* name) override;
    HRESULT RenderFile(const wchar_t* file, const wchar_t* playList) override;

    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(int32_t timeoutMs, FILTER_STATE* state) override;

    HRESULT GetCurrentPosition(REFERENCE_TIME* current) override;
    HRESULT GetStopPosition(REFERENCE_TIME* stop) override;
    HRESULT GetDuration(REFERENCE_TIME* duration) override;
    HRESULT SetPositions(REFERENCE_TIME* current, uint32_t currentFlags, REFERENCE_TIME* stop,
                         uint32_t stopFlags) override;

    HRESULT put_Volume(int32_t volume) override;
    HRESULT get_Volume(int32_t* volume) override;
    HRESULT put_Balance(int32_t balance) override;
    HRESULT get_Balance(int32_t* balance) override;

    HRESULT WaitForCompletion(int32_t timeoutMs, int32_t* eventCode) override;
    HRESULT SetSyncSource(bool useClock) override;

private:
    ~FilterGraph() override;

    bool ConnectVideo();
    bool ConnectAudio();
    void DecodingThread();
    void StreamingThread();
    REFERENCE_TIME StreamTimeLocked() const;
    bool WantsMoreLocked() const;
    void FlushQueuesLocked();
    void RenderFrame(std::unique_lock<std::mutex>& hold, VideoFrame& frame);
    void FeedAudioLocked(REFERENCE_TIME now);
    bool EndReachedLocked(REFERENCE_TIME now) const;
    void EndPrerollIfReadyLocked();

    std::atomic<uint32_t> m_references{1};
    std::vector<IBaseFilter*> m_filters;  // one reference each
    // This and m_sink borrow the reference held in m_filters and are not released on their own.
    CBaseVideoRenderer* m_renderer = nullptr;
    IMediaAudioSink* m_sink = nullptr;
    MediaSource* m_source = nullptr;
    MediaStreamInfo m_info = {};
    bool m_videoConnected = false, m_audioConnected = false;
    // Bytes per picture row, rounded up to a multiple of 4: a width of 101 needs 303 bytes and
    // gets 304.
    int m_pitch = 0;
    bool m_bottomUp = true;
    size_t m_videoMost = kVideoMost;
    int m_blockAlign = 0;
    int64_t m_bytesPerSecond = 0;

    mutable std::mutex m_lock;
    // Shared by both threads and WaitForCompletion, so every signal must be notify_all; notify_one
    // could wake a waiter that has no use for the change.
    std::condition_variable m_wake;
    std::thread m_decoder, m_streamer;
    bool m_quit = false;

    std::deque<VideoFrame> m_videoQueue;
    // Pixel buffers are passed back here after use, so that not every picture needs a new large
    // allocation.
    std::vector<std::vector<uint8_t>> m_spareBuffers;
    std::deque<AudioChunk> m_audioQueue;
    // A partly written chunk counts in full until it leaves the queue.
    REFERENCE_TIME m_audioQueued = 0;  // duration of the PCM in the queue

    FILTER_STATE m_state = State_Stopped;
    bool m_useClock = true;
    REFERENCE_TIME m_position = 0;  // stream time while not running
    REFERENCE_TIME m_runPosition = 0, m_runClock = 0;
    REFERENCE_TIME m_lastRendered = 0;  // stream time without a clock
    // SetPositions moves m_stop only; m_duration keeps what the file reported.
    REFERENCE_TIME m_stop = kUnknownDuration, m_duration = kUnknownDuration;
    REFERENCE_TIME m_endTime = 0;  // stop time of the last unit decoded
    // Raised by each seek. The decoding thread copies it before letting go of the lock and
    // compares it afterwards, to notice a seek that came in between.
    uint32_t m_generation = 0;
    bool m_seekPending = false;
    REFERENCE_TIME m_seekTarget = 0;
    bool m_sourceEnded = false, m_complete = false;
    bool m_shownSinceSeek = false;
    bool m_prerolling = false;  // the clock holds at m_runPosition until a unit is queued
    int32_t m_volume = 0, m_balance = 0;
};

FilterGraph::~FilterGraph() {
    {
        // Setting the flag under the lock means a thread cannot test it, miss the notification and
        // then sleep forever.
        std::lock_guard<std::mutex> hold(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    // Both threads must be gone before the source is deleted and the filters are released, since
    // they use them without the lock. They are not joinable if no file was opened.
    if (m_decoder.joinable()) m_decoder.join();
    if (m_streamer.joinable()) m_streamer.join();
    if (m_sink && m_audioConnected) m_sink->Flush();
    delete m_source;
    for (IBaseFilter* filter : m_filters) filter->Release();
    --g_liveGraphs;
}

HRESULT FilterGraph::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Read at each query, so a changed setting affects later queries but not interfaces already
    // handed out. A hidden interface looks just like an unsupported one.
    MediaServiceSettings settings = CurrentMediaServiceSettings();
    if (iid == IID_IGraphBuilder)
        *object = static_cast<IGraphBuilder*>(this);
    else if (iid == IID_IMediaControl && !settings.hideMediaControl)
        *object = static_cast<IMediaControl*>(this);
    else if (iid == IID_IMediaSeeking && !settings.hideMediaSeeking)
        *object = static_cast<IMediaSeeking*>(this);
    else if (iid == IID_IBasicAudio && !settings.hideBasicAudio)
        *object = static_cast<IBasicAudio*>(this);
    else if (iid == IID_IMediaEvent)
        *object = static_cast<IMediaEvent*>(this);
    else if (iid == IID_IMediaFilter)
        *object = static_cast<IMediaFilter*>(this);
    else
        return E_NOINTERFACE;
    // All the interfaces share one reference count, whichever of them was asked for.
    AddRef();
    return S_OK;
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, const wchar_t*) {
    if (!filter) return E_POINTER;
    if (CurrentMediaServiceSettings().refuseAddFilter) return E_FAIL;
    std::lock_guard<std::mutex> hold(m_lock);
    // Filters are accepted only before a file is opened, because RenderFile connects them once.
    if (m_source) return VFW_E_WRONG_STATE;
    // One filter of each sort is allowed. Whatever is not a video renderer is taken to be an audio
    // sink, so the cast below relies on the reported kind.
    if (filter->GetFilterKind() == MediaFilterKind::VideoRenderer) {
        if (m_renderer) return E_FAIL;
        m_renderer = static_cast<CBaseVideoRenderer*>(filter);
    } else {
        if (m_sink) return E_FAIL;
        m_sink = static_cast<IMediaAudioSink*>(filter);
    }
    // The reference is taken only once the filter is accepted; a refused filter is left untouched.
    filter->AddRef();
    m_filters.push_back(filter);
    return S_OK;
}

bool FilterGraph::ConnectVideo() {
    if (!m_info.hasVideo) return false;
    // With no renderer added, a null one takes its place. Its creation reference becomes the one
    // m_filters owns, hence no AddRef.
    if (!m_renderer) {
        m_renderer = CreateNullVideoRenderer();
        if (!m_renderer) return false;
        m_filters.push_back(m_renderer);
    }
    // What a colour converter offers: 24-bit RGB, bottom row first as bitmaps are, else top row first.
    const int pitch = (m_info.width * 3 + 3) & ~3;
    bool topDownFirst = CurrentMediaServiceSettings().offerTopDownFirst;
    // The second row order is offered only if CheckMediaType refuses the first. A failure in
    // SetMediaType after that ends the attempt.
    for (bool bottomUp : {!topDownFirst, topDownFirst}) {
        VIDEOINFOHEADER format = {};
        format.rcSource = format.rcTarget = {0, 0, m_info.width, m_info.height};
        format.AvgTimePerFrame = m_info.frameDuration;
        BITMAPINFOHEADER& bitmap = format.bmiHeader;
        bitmap.biSize = sizeof(BITMAPINFOHEADER);
        bitmap.biWidth = m_info.width;
        // In a bitmap header a positive height means bottom row first and a negative one top row
        // first. The image size below uses the plain height in both cases.
        bitmap.biHeight = bottomUp ? m_info.height : -m_info.height;
        bitmap.biPlanes = 1;
        bitmap.biBitCount = 24;
        bitmap.biSizeImage = static_cast<uint32_t>(pitch) * m_info.height;
        // Computed in 64 bits and capped to the field's 32. A 1920x1080 picture is 6,220,800
        // bytes: at 333,333 units per frame that is about 1.49 billion bits per second, which
        // fits, while at 83,333 units it is about 5.97 billion and is capped.
        format.dwBitRate = static_cast<uint32_t>(
            std::min<int64_t>(int64_t(bitmap.biSizeImage) * 8 * kUnitsPerSecond / m_info.frameDuration, UINT32_MAX));
        // The type points at the local format block, which is gone when this function returns.
        CMediaType type = {MEDIATYPE_Video,
                           MEDIASUBTYPE_RGB24,
                           1,
                           0,
                           bitmap.biSizeImage,
                           FORMAT_VideoInfo,
                           sizeof(format),
                           reinterpret_cast<uint8_t*>(&format)};
        if (m_renderer->CheckMediaType(&type) != S_OK) continue;
        if (FAILED(m_renderer->SetMediaType(&type))) return false;
        m_pitch = pitch;
        m_bottomUp = bottomUp;
        // 1920x1080 allows 16 pictures and 3840x2160 allows 4. At 7680x4320 the division gives 1,
        // which is raised to 2, because a paused graph needs to see the picture after the one it
        // shows.
        m_videoMost = std::clamp<size_t>(kVideoQueueBytes / bitmap.biSizeImage, 2, kVideoMost);
        return true;
    }
    return false;
}

bool FilterGraph::ConnectAudio() {
    if (!m_info.hasAudio) return false;
    if (!m_sink) {
        m_sink = CreateDefaultMediaAudioSink();
        if (!m_sink) return false;
        m_filters.push_back(m_sink);
    }
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<uint16_t>(m_info.channels);
    format.nSamplesPerSec = static_cast<uint32_t>(m_info.sampleRate);
    format.wBitsPerSample = 16;
    // Two bytes per channel: 48,000 Hz stereo gives 4-byte blocks and 192,000 bytes per second.
    // All later conversions between bytes and time use these two figures.
    format.nBlockAlign = static_cast<uint16_t>(m_info.channels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    if (FAILED(m_sink->Open(format))) return false;
    // Hands over a volume or balance set before the file was opened, which until now was only
    // stored.
    m_sink->SetVolume(m_volume, m_balance);
    m_blockAlign = format.nBlockAlign;
    m_bytesPerSecond = format.nAvgBytesPerSec;
    return true;
}

HRESULT FilterGraph::RenderFile(const wchar_t* file, const wchar_t*) {
    if (!file) return E_POINTER;
    const MediaBackend* backend = ChooseMediaBackend();
    if (!backend) return E_FAIL;
    char path[OS_MAX_PATH];
    if (!NarrowFileName(file, path, sizeof(path))) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(m_lock);
    // A graph opens one file in its life; a failed attempt leaves m_source null.
    if (m_source) return VFW_E_WRONG_STATE;
    MediaByteReader reader;
    if (!OpenMediaFileReader(path, &reader)) return VFW_E_NOT_FOUND;
    HRESULT opened = E_FAIL;
    MediaSource* source = backend->openSource(reader, &opened);
    if (!source) return FAILED(opened) ? opened : E_FAIL;
    m_info = source->Info();
    m_videoConnected = ConnectVideo();
    m_audioConnected = ConnectAudio();
    // One connected stream is enough to play. With none, the source is deleted and m_source stays
    // null, so the other calls still answer as if no file was opened.
    if (!m_videoConnected && !m_audioConnected) {
        delete source;
        return m_info.hasVideo ? VFW_E_CANNOT_CONNECT : VFW_E_CANNOT_RENDER;
    }
    m_source = source;
    // If the source gives no duration, the stop position is so far off that the source's own end
    // finishes the stream.
    m_duration = m_stop = m_info.duration > 0 ? m_info.duration : kUnknownDuration;
    // Started last and with the lock still held, so neither thread gets past its first lock before
    // the setup is finished.
    m_decoder = std::thread(&FilterGraph::DecodingThread, this);
    m_streamer = std::thread(&FilterGraph::StreamingThread, this);
    bool partial = m_videoConnected != m_info.hasVideo || m_audioConnected != m_info.hasAudio;
    return partial ? VFW_S_PARTIAL_RENDER : S_OK;
}

// Without a clock, time is the start of the last picture shown. With one, it stands at m_position
// unless running, and holds at m_runPosition during pre-roll. Run at 50,000,000 and asked two
// seconds later, it gives 70,000,000. The result can pass m_stop, so callers that report it clamp
// it.
REFERENCE_TIME FilterGraph::StreamTimeLocked() const {
    if (!m_useClock) return m_lastRendered;
    if (m_state != State_Running) return m_position;
    if (m_prerolling) return m_runPosition;
    return m_runPosition + (MonotonicNow() - m_runClock);
}

// The upper limits come first: one source delivers both streams, so filling the short one can pile
// up the other. With 2 pictures and 1 s of sound more is wanted for the picture; with 4 s of sound
// nothing more is read, however few pictures there are.
bool FilterGraph::WantsMoreLocked() const {
    bool video = m_videoConnected, audio = m_audioConnected;
    if (video && m_videoQueue.size() >= m_videoMost) return false;
    if (audio && m_audioQueued >= kAudioMost) return false;
    return (video && m_videoQueue.size() < kVideoAhead) || (audio && m_audioQueued < kAudioAhead);
}

void FilterGraph::FlushQueuesLocked() {
    for (VideoFrame& frame : m_videoQueue) m_spareBuffers.push_back(std::move(frame.pixels));
    m_videoQueue.clear();
    m_audioQueue.clear();
    m_audioQueued = 0;
}

// The lock is released around seeking, decoding and converting, so that playback and callers are
// not held up. After each of these the generation is checked before any result is used.
void FilterGraph::DecodingThread() {
    std::unique_lock<std::mutex> hold(m_lock);
    REFERENCE_TIME discardBefore = INT64_MIN;  // units that end before a seek's target are not kept
    while (!m_quit) {
        if (m_seekPending) {
            // Cleared before the lock is released, so a seek requested during the call below sets
            // it again and is handled on the next pass.
            m_seekPending = false;
            uint32_t generation = m_generation;
            REFERENCE_TIME target = m_seekTarget;
            hold.unlock();
            bool moved = m_source->Seek(target);
            hold.lock();
            if (generation != m_generation) continue;
            discardBefore = target;
            // A failed seek counts as the end of the source. This lets the pre-roll finish and the
            // stream complete instead of waiting for units that will not come.
            if (!moved) m_sourceEnded = true;
            EndPrerollIfReadyLocked();
            m_wake.notify_all();
            continue;
        }
        if (m_sourceEnded || !WantsMoreLocked()) {
            m_wake.wait(hold);
            continue;
        }
        uint32_t generation = m_generation;
        std::vector<uint8_t> pixels;
        if (!m_spareBuffers.empty()) {
            pixels = std::move(m_spareBuffers.back());
            m_spareBuffers.pop_back();
        }
        // Copied because SetPositions may change m_stop while the lock is free; this unit is
        // judged by one value throughout.
        REFERENCE_TIME stop = m_stop;
        hold.unlock();

        MediaUnit unit = m_source->DecodeNext();
        // With a target of 10,000,000, a picture from 9,800,000 to 10,133,333 is kept, as it is
        // showing at the target; one that stops exactly at 10,000,000 is dropped.
        bool keep = unit.stop > discardBefore && unit.start < stop;
        AudioChunk chunk = {};
        if (unit.kind == MediaUnitKind::Video && keep && m_videoConnected) {
            // Conversion works on the picture just decoded, so it must come before the next
            // DecodeNext. Dropped pictures skip this cost.
            pixels.resize(static_cast<size_t>(m_pitch) * m_info.height);
            m_source->ConvertPicture(pixels.data(), m_pitch, m_bottomUp);
        } else if (unit.kind == MediaUnitKind::Audio && keep && m_audioConnected) {
            // Sound from before the seek target is cut off at the target, on a whole sample.
            size_t skip = 0;
            // At 192,000 bytes per second and 4-byte blocks, a cut of 123,456 units is 2,370
            // bytes, rounded down to 2,368. The start then moves by 123,333 units, so it matches
            // the first byte kept rather than the target.
            if (unit.start < discardBefore) {
                REFERENCE_TIME cut = std::min(discardBefore - unit.start, unit.stop - unit.start);
                int64_t bytes = cut * m_bytesPerSecond / kUnitsPerSecond;
                skip = static_cast<size_t>(std::min<int64_t>(bytes - bytes % m_blockAlign, unit.pcmBytes));
            }
            chunk.start = unit.start + static_cast<REFERENCE_TIME>(skip) * kUnitsPerSecond / m_bytesPerSecond;
            chunk.pcm.assign(unit.pcm + skip, unit.pcm + unit.pcmBytes);
        }

        hold.lock();
        // A seek came in while decoding, so the unit belongs to the old position. Only its buffer
        // is kept.
        if (generation != m_generation) {
            m_spareBuffers.push_back(std::move(pixels));
            continue;
        }
        bool ended = unit.kind == MediaUnitKind::End || unit.kind == MediaUnitKind::Error || unit.start >= stop;
        if (ended) {
            m_sourceEnded = true;
        } else if (unit.kind == MediaUnitKind::Video && keep && m_videoConnected) {
            m_videoQueue.push_back({unit.start, unit.stop, std::move(pixels)});
            // Sound and picture may end at different times; the later one decides when the stream
            // is over.
            m_endTime = std::max(m_endTime, unit.stop);
        } else if (unit.kind == MediaUnitKind::Audio && !chunk.pcm.empty()) {
            m_audioQueued += static_cast<REFERENCE_TIME>(chunk.pcm.size()) * kUnitsPerSecond / m_bytesPerSecond;
            m_audioQueue.push_back(std::move(chunk));
            m_endTime = std::max(m_endTime, unit.stop);
        }
        // A buffer moved into the queue is empty by now, so this returns only one that was taken
        // but not used.
        if (!pixels.empty()) m_spareBuffers.push_back(std::move(pixels));
        EndPrerollIfReadyLocked();
        m_wake.notify_all();
    }
}

// Starts the held clock at the first queued unit, or at the end of the source so that an empty
// stream can still finish. If the graph is not running this has no effect on time, as Run sets
// both fields anew.
void FilterGraph::EndPrerollIfReadyLocked() {
    if (m_prerolling && (m_sourceEnded || !m_videoQueue.empty() || !m_audioQueue.empty())) {
        m_prerolling = false;
        m_runClock = MonotonicNow();
    }
}

// The frame must already be off the queue, because a seek may flush the queue while the lock is
// free. State can have changed on return, so the callers go back to the top of their loop.
void FilterGraph::RenderFrame(std::unique_lock<std::mutex>& hold, VideoFrame& frame) {
    // Both are set before unlocking: a seek during the drawing resets them, and setting them
    // afterwards would overwrite its values.
    m_shownSinceSeek = true;
    m_lastRendered = frame.start;
    CBaseVideoRenderer* renderer = m_renderer;
    hold.unlock();
    FrameSample sample(frame);
    renderer->LockRenderer();
    renderer->DoRenderSample(&sample);
    renderer->UnlockRenderer();
    hold.lock();
}

void FilterGraph::FeedAudioLocked(REFERENCE_TIME now) {
    while (!m_audioQueue.empty()) {
        AudioChunk& chunk = m_audioQueue.front();
        size_t left = chunk.pcm.size() - chunk.offset;
        // Without a clock the timing checks are skipped and sound is written as fast as the sink
        // takes it.
        if (m_useClock) {
            // Where the next byte written will be heard, and where the chunk says it belongs.
            REFERENCE_TIME heard = now + int64_t(m_sink->QueuedBytes()) * kUnitsPerSecond / m_bytesPerSecond;
            // At time 10,000,000 with 19,200 bytes queued at 192,000 bytes per second, the next
            // byte is heard at 11,000,000. A chunk due at 11,300,000 is within the slack and is
            // written, one due at 11,500,000 waits, and one due at 10,500,000 loses its first
            // 9,600 bytes.
            REFERENCE_TIME due = chunk.start + int64_t(chunk.offset) * kUnitsPerSecond / m_bytesPerSecond;
            if (due > heard + kAudioSlack) return;  // too early: wait
            if (due < heard - kAudioSlack) {        // late (a seek, a slow decoder): skip to the clock
                REFERENCE_TIME late = std::min<REFERENCE_TIME>(heard - due, kAudioMost);
                int64_t bytes = late * m_bytesPerSecond / kUnitsPerSecond;
                // Whole blocks only, so the channels do not get swapped. A chunk that is late
                // throughout is skipped entirely and the loop goes on to the next.
                size_t skip = static_cast<size_t>(std::min<int64_t>(bytes - bytes % m_blockAlign, left));
                chunk.offset += skip;
                left -= skip;
            }
        }
        int written = left ? m_sink->Write(chunk.pcm.data() + chunk.offset,
                                           static_cast<int>(std::min<size_t>(left, INT32_MAX & ~3)))
                           : 0;
        // A negative result from the sink counts as nothing written; the chunk stays in front and
        // is tried again later.
        chunk.offset += static_cast<size_t>(std::max(written, 0));
        if (chunk.offset < chunk.pcm.size()) return;  // the sink is full
        // The same formula as when the chunk was queued, so the rounding cancels and the total
        // returns to zero.
        m_audioQueued -= static_cast<REFERENCE_TIME>(chunk.pcm.size()) * kUnitsPerSecond / m_bytesPerSecond;
        m_audioQueue.pop_front();
        m_wake.notify_all();
    }
}

// Empty queues are not enough with a clock: the last picture or sound still has to last until its
// stop time, or until the stop position if that is earlier.
bool FilterGraph::EndReachedLocked(REFERENCE_TIME now) const {
    if (!m_sourceEnded || !m_videoQueue.empty() || !m_audioQueue.empty()) return false;
    return !m_useClock || now >= std::min(m_endTime, m_stop);
}

void FilterGraph::StreamingThread() {
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_quit) {
        // Nothing to do until Run, Pause or a seek, each of which notifies, so this wait needs no
        // timeout.
        if (m_state == State_Stopped || m_complete) {
            m_wake.wait(hold);
            continue;
        }
        REFERENCE_TIME now = StreamTimeLocked();
        // Sound is also fed while paused, so that the sink already holds some when Run comes.
        if (m_audioConnected) FeedAudioLocked(now);
        if (m_state == State_Paused) {
            // A paused graph shows the picture at its position once, then holds it: the last one that starts
            // at or before the position (a picture's nominal stop can overlap the next one's start), so it
            // waits for the picture after it, or the end.
            while (m_videoQueue.size() >= 2 && m_videoQueue[1].start <= m_position) {
                // At position 10,000,000 with starts 9,600,000, 9,930,000 and 10,260,000, the
                // first is dropped and the second is shown.
                m_spareBuffers.push_back(std::move(m_videoQueue.front().pixels));
                m_videoQueue.pop_front();
                m_wake.notify_all();
            }
            bool nextKnown = m_videoQueue.size() >= 2 || m_sourceEnded || m_videoQueue.size() >= m_videoMost;
            if (!m_shownSinceSeek && !m_videoQueue.empty() && nextKnown) {
                VideoFrame frame = std::move(m_videoQueue.front());
                m_videoQueue.pop_front();
                m_wake.notify_all();
                RenderFrame(hold, frame);
                m_spareBuffers.push_back(std::move(frame.pixels));
                continue;
            }
            m_wake.wait_for(hold, std::chrono::microseconds(kStreamingTick / 10));
            continue;
        }
        // Without a clock nothing is ever late, so every picture is shown.
        if (m_useClock)
            while (m_videoQueue.size() >= 2 && m_videoQueue[1].start <= now) {
                m_spareBuffers.push_back(std::move(m_videoQueue.front().pixels));
                m_videoQueue.pop_front();
                m_renderer->CountRenderedInGraph(true);
                m_wake.notify_all();
            }
        if (!m_videoQueue.empty() && (!m_useClock || m_videoQueue.front().start <= now)) {
            VideoFrame frame = std::move(m_videoQueue.front());
            m_videoQueue.pop_front();
            m_wake.notify_all();
            RenderFrame(hold, frame);
            m_renderer->CountRenderedInGraph(false);
            m_spareBuffers.push_back(std::move(frame.pixels));
            // Drawing took time, so the clock is read again before anything else is decided.
            continue;
        }
        // With sound only and no clock, no picture moves the position, so the chunk at the front
        // does.
        if (!m_videoConnected && !m_useClock && !m_audioQueue.empty()) m_lastRendered = m_audioQueue.front().start;
        if (EndReachedLocked(now)) {
            // The state stays Running; only a seek clears this flag.
            m_complete = true;
            if (m_audioConnected) m_sink->EndOfStream();
            m_wake.notify_all();
            continue;
        }
        REFERENCE_TIME wait = kStreamingTick;
        // Sleeps until the next picture is due, within 100 µs and 10 ms. A picture 50,000 units
        // away gives 5,000 µs; one 300 units away gives 100 µs instead of 30.
        if (!m_videoQueue.empty()) wait = std::min(wait, m_videoQueue.front().start - now);
        m_wake.wait_for(hold, std::chrono::microseconds(std::max<REFERENCE_TIME>(wait / 10, 100)));
    }
}

HRESULT FilterGraph::Run() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_source) return VFW_E_NOT_CONNECTED;
    // A repeated Run must not restart the clock, which would throw the position back.
    if (m_state == State_Running) return S_OK;
    m_runPosition = m_position;
    m_runClock = MonotonicNow();
    // Units already queued let the clock start at once. After completion none will come, so
    // holding the clock would never end.
    m_prerolling = !m_sourceEnded && m_videoQueue.empty() && m_audioQueue.empty() && !m_complete;
    m_state = State_Running;
    if (m_audioConnected) m_sink->Run();
    m_wake.notify_all();
    return S_OK;
}

HRESULT FilterGraph::Pause() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_source) return VFW_E_NOT_CONNECTED;
    // Must come before the state changes: once not running, StreamTimeLocked returns the old
    // m_position.
    if (m_state == State_Running) m_position = std::min(StreamTimeLocked(), m_stop);
    m_state = State_Paused;
    if (m_audioConnected) m_sink->Pause();
    m_wake.notify_all();
    return S_OK;
}

HRESULT FilterGraph::Stop() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_source) return S_OK;
    if (m_state == State_Running) m_position = std::min(StreamTimeLocked(), m_stop);
    // Stopping does not rewind or empty the queues; the next Run goes on from the same position.
    m_state = State_Stopped;
    if (m_audioConnected) m_sink->Pause();
    m_wake.notify_all();
    return S_OK;
}

// State changes are finished when their calls return, so there is nothing to wait for and the
// timeout is ignored.
HRESULT FilterGraph::GetState(int32_t, FILTER_STATE* state) {
    if (!state) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    *state = m_state;
    return S_OK;
}

HRESULT FilterGraph::GetCurrentPosition(REFERENCE_TIME* current) {
    if (!current) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_source) return VFW_E_NOT_CONNECTED;
    *current = m_complete ? m_stop : std::clamp<REFERENCE_TIME>(StreamTimeLocked(), 0, m_stop);
    return S_OK;
}

HRESULT FilterGraph::GetStopPosition(REFERENCE_TIME* stop) {
    if (!stop) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_source) return VFW_E_NOT_CONNECTED;
    *stop = m_stop;
    return S_OK;
}

HRESULT FilterGraph::GetDuration(REFERENCE_TIME* duration) {
    if (!duration) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_source) return VFW_E_NOT_CONNECTED;
    *duration = m_duration;
    return S_OK;
}

HRESULT FilterGraph::SetPositions(REFERENCE_TIME* current, uint32_t currentFlags, REFERENCE_TIME* stop,
                                  uint32_t stopFlags) {
    uint32_t currentMode = currentFlags & AM_SEEKING_PositioningBitsMask;
    uint32_t stopMode = stopFlags & AM_SEEKING_PositioningBitsMask;
    // A mode of zero leaves that position alone, and its pointer may then be null.
    if ((currentMode && !current) || (stopMode && !stop)) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_source) return VFW_E_NOT_CONNECTED;
    // The stop position is set first, so that the seek target below is limited by the new one.
    if (stopMode == AM_SEEKING_AbsolutePositioning) m_stop = std::clamp<REFERENCE_TIME>(*stop, 0, kUnknownDuration);
    if (stopMode == AM_SEEKING_RelativePositioning)
        m_stop = std::clamp<REFERENCE_TIME>(m_stop + std::clamp(*stop, -kUnknownDuration, kUnknownDuration), 0,
                                            kUnknownDuration);
    if (!currentMode) return S_OK;
    // A relative move counts from the present time: at 30 s, a move of -5 s gives 25 s and one of
    // -40 s gives 0.
    REFERENCE_TIME base = currentMode == AM_SEEKING_RelativePositioning ? std::min(StreamTimeLocked(), m_stop) : 0;
    REFERENCE_TIME target =
        std::clamp<REFERENCE_TIME>(base + std::clamp(*current, -kUnknownDuration, kUnknownDuration), 0, m_stop);
    ++m_generation;
    m_seekPending = true;
    m_seekTarget = target;
    FlushQueuesLocked();
    if (m_audioConnected) m_sink->Flush();
    m_sourceEnded = m_complete = false;
    m_shownSinceSeek = false;
    m_endTime = 0;
    // All three are set so that StreamTimeLocked gives the target at once in every state, with or
    // without a clock.
    m_position = m_runPosition = m_lastRendered = target;
    m_runClock = MonotonicNow();
    m_prerolling = true;
    // The call returns without waiting for the source; the decoding thread wakes here and carries
    // out the seek.
    m_wake.notify_all();
    return S_OK;
}

HRESULT FilterGraph::put_Volume(int32_t volume) {
    // In hundredths of a decibel: 0 is full volume, and only lowering is possible.
    if (volume < -10000 || volume > 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(m_lock);
    m_volume = volume;
    if (m_audioConnected) m_sink->SetVolume(m_volume, m_balance);
    return S_OK;
}

HRESULT FilterGraph::get_Volume(int32_t* volume) {
    if (!volume) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    *volume = m_volume;
    return S_OK;
}

HRESULT FilterGraph::put_Balance(int32_t balance) {
    if (balance < -10000 || balance > 10000) return E_INVALIDARG;
    std::lock_guard<std::mutex> hold(m_lock);
    m_balance = balance;
    // The sink takes volume and balance together, so the stored volume is sent again.
    if (m_audioConnected) m_sink->SetVolume(m_volume, m_balance);
    return S_OK;
}

HRESULT FilterGraph::get_Balance(int32_t* balance) {
    if (!balance) return E_POINTER;
    std::lock_guard<std::mutex> hold(m_lock);
    *balance = m_balance;
    return S_OK;
}

HRESULT FilterGraph::WaitForCompletion(int32_t timeoutMs, int32_t* eventCode) {
    if (!eventCode) return E_POINTER;
    *eventCode = 0;
    std::unique_lock<std::mutex> hold(m_lock);
    if (!m_source) return VFW_E_NOT_CONNECTED;
    auto done = [this] { return m_complete; };
    // A negative timeout waits without limit. The lock is free during the wait, and a stream that
    // completed earlier returns at once.
    if (timeoutMs < 0)
        m_wake.wait(hold, done);
    else if (!m_wake.wait_for(hold, std::chrono::milliseconds(timeoutMs), done))
        return VFW_E_TIMEOUT;
    *eventCode = EC_COMPLETE;
    return S_OK;
}

HRESULT FilterGraph::SetSyncSource(bool useClock) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Allowed only while stopped, since the switch changes where StreamTimeLocked takes its time
    // from and would make a playing stream jump.
    if (m_state != State_Stopped) return VFW_E_WRONG_STATE;
    m_useClock = useClock;
    return S_OK;
}

}  // namespace

// The caller owns the first reference. If the allocation fails the result is null.
IUnknown* CreateFilterGraphObject() { return static_cast<IGraphBuilder*>(new (std::nothrow) FilterGraph()); }

// Zero means that every destructor has joined its threads and released its filters.
int GetMediaLiveGraphCount() { return g_liveGraphs.load(); }

}  // namespace zb::dshow
