// Test doubles for the media-player service: a video renderer that keeps what
// it is given, an audio renderer that records what it is written, the fixture
// movies' names and what their pictures show.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/media.h"

namespace zb {
using codec::WAVEFORMATEX;
using com::HRESULT;
using com::IID;
using com::IUnknown;
using com::S_OK;
using dshow::CBaseVideoRenderer;
using dshow::CMediaType;
using dshow::IBasicAudio;
using dshow::IGraphBuilder;
using dshow::IMediaAudioSink;
using dshow::IMediaControl;
using dshow::IMediaEvent;
using dshow::IMediaFilter;
using dshow::IMediaSample;
using dshow::IMediaSeeking;
using dshow::REFERENCE_TIME;

// The fixture movies made at build time (make_movie_fixtures.cmake).
std::string MovieFixture(const char* name);
std::wstring WideName(const std::string& name);

struct Rgb {
    int red, green, blue;
};
// What the bars fixtures show at a time (100-ns units): the colour of the body below the white band.
Rgb BarsColourAt(REFERENCE_TIME time);
// The fixtures' colours come back within a few steps; a wrong colour matrix is off by 20 or more.
bool NearColour(Rgb a, Rgb b, int tolerance = 12);

// A picture as the renderer got it, stored top row first.
struct RenderedFrame {
    REFERENCE_TIME start, stop;
    Rgb band;  // the centre of the top band
    Rgb body;  // the centre of the body
};

class RecordingRenderer final : public CBaseVideoRenderer {
public:
    // accept: which offered types to take; null takes any RGB24.
    explicit RecordingRenderer(std::function<bool(const CMediaType&)> accept = nullptr);
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT CheckMediaType(const CMediaType* type) override;

    std::vector<RenderedFrame> Frames();
    int width = 0, height = 0, pitch = 0;
    bool bottomUp = false;
    int setMediaTypeCalls = 0;

private:
    std::function<bool(const CMediaType&)> m_accept;
    std::mutex m_lock;
    std::vector<RenderedFrame> m_frames;
    std::vector<uint8_t> m_picture;
};

class RecordingAudioSink final : public IMediaAudioSink {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override { return ++m_references; }
    uint32_t Release() override;
    HRESULT Open(const WAVEFORMATEX& format) override;
    int Write(const uint8_t* data, int bytes) override;
    int QueuedBytes() override { return 0; }
    void Run() override { Note("run"); }
    void Pause() override { Note("pause"); }
    void Flush() override { Note("flush"); }
    void SetVolume(int32_t volume, int32_t balance) override;
    void EndOfStream() override { Note("end"); }

    WAVEFORMATEX Format();
    std::vector<int16_t> Samples();
    std::vector<std::string> Calls();
    int32_t volume = 1, balance = 1;
    bool refuseOpen = false;

private:
    void Note(const char* call);
    std::atomic<uint32_t> m_references{1};
    std::mutex m_lock;
    WAVEFORMATEX m_format = {};
    std::vector<int16_t> m_samples;
    std::vector<std::string> m_calls;
};

// Holds one reference and releases it at the end of the scope.
template <typename T>
struct Held {
    T* object = nullptr;
    Held() = default;
    explicit Held(T* held) : object(held) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { Reset(); }
    void Reset() {
        if (object) object->Release();
        object = nullptr;
    }
    T* operator->() const { return object; }
    T* get() const { return object; }
};

// A graph with the given renderers added (either may be null), or null.
IGraphBuilder* MakeGraph(CBaseVideoRenderer* renderer, IMediaAudioSink* sink);

// A graph with every interface the tests ask for, and the recording renderers the options add.
struct TestGraphOptions {
    bool renderer = true;                                     // a RecordingRenderer (else the graph's own stand-in)
    bool sink = false;                                        // a RecordingAudioSink (else the audio device)
    bool clock = true;                                        // false: every sample as soon as it is decoded
    std::function<bool(const CMediaType&)> accept = nullptr;  // the renderer's choice of offered types
};
class TestGraph {
public:
    explicit TestGraph(TestGraphOptions options = {});
    ~TestGraph();
    TestGraph(const TestGraph&) = delete;
    TestGraph& operator=(const TestGraph&) = delete;
    // RenderFile on a fixture movie (a name without a folder) or on a path.
    HRESULT Render(const std::string& name);
    // WaitForCompletion's result, checking that an end is EC_COMPLETE.
    HRESULT WaitForEnd(int32_t timeoutMs);
    REFERENCE_TIME Position();

    RecordingRenderer* renderer = nullptr;
    RecordingAudioSink* sink = nullptr;
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaSeeking* seeking = nullptr;
    IMediaEvent* events = nullptr;
    IMediaFilter* filter = nullptr;
    IBasicAudio* audio = nullptr;
};
template <typename T>
T* Ask(IUnknown* object, const IID& iid) {
    void* found = nullptr;
    return object->QueryInterface(iid, &found) == S_OK ? static_cast<T*>(found) : nullptr;
}

}  // namespace zb
