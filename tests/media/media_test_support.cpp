/*
 * Builds a filter graph around a renderer and a sound sink that keep what reaches them, so a test
 * can play a fixture and then compare results. TestGraph creates the recorders, hands them to
 * MakeGraph and asks the graph for its control interfaces; Render and WaitForEnd then drive
 * playback. The type accepted in SetMediaType fixes the size, pitch and row order that
 * DoRenderSample relies on for each picture. Recorded frames, samples and calls are guarded by a
 * mutex and handed out as copies, so a test can read them while the graph is still playing.
 */
#include "tests/media/media_test_support.h"

#include <cstring>

namespace zb {
using namespace dshow;
using namespace codec;

std::string MovieFixture(const char* name) { return std::string(MEDIA_FIXTURE_DIR) + "/" + name; }

// Widens byte by byte without decoding UTF-8. Going through unsigned char keeps bytes above 127
// from being sign-extended.
std::wstring WideName(const std::string& name) {
    std::wstring wide;
    for (unsigned char c : name) wide.push_back(static_cast<wchar_t>(c));
    return wide;
}

// Each bound belongs to the next colour: 9999999 is still red, 10000000 (one second) is green.
Rgb BarsColourAt(REFERENCE_TIME time) {
    if (time < 10000000) return {255, 0, 0};
    if (time < 20000000) return {0, 255, 0};
    return {0, 0, 255};
}

bool NearColour(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

RecordingRenderer::RecordingRenderer(std::function<bool(const CMediaType&)> accept)
    : CBaseVideoRenderer(CLSID_FilterGraph, "RecordingRenderer", nullptr, nullptr), m_accept(std::move(accept)) {}

// The custom test runs last, so it sees only RGB24 video types with a VideoInfo format.
HRESULT RecordingRenderer::CheckMediaType(const CMediaType* type) {
    if (!type) return E_POINTER;
    if (!(type->formattype == FORMAT_VideoInfo)) return E_INVALIDARG;
    if (!(type->majortype == MEDIATYPE_Video) || !(type->subtype == MEDIASUBTYPE_RGB24)) return E_FAIL;
    return !m_accept || m_accept(*type) ? S_OK : E_FAIL;
}

HRESULT RecordingRenderer::SetMediaType(const CMediaType* type) {
    const auto* format = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
    width = format->bmiHeader.biWidth;
    height = std::abs(format->bmiHeader.biHeight);
    bottomUp = format->bmiHeader.biHeight > 0;
    // Rows are padded to a multiple of four bytes: a width of 70 needs 210 bytes and gets a pitch
    // of 212.
    pitch = (width * 3 + 3) & ~3;
    m_picture.assign(static_cast<size_t>(pitch) * height, 0);
    ++setMediaTypeCalls;
    return S_OK;
}

HRESULT RecordingRenderer::DoRenderSample(IMediaSample* sample) {
    uint8_t* data = nullptr;
    sample->GetPointer(&data);
    RenderedFrame frame = {};
    sample->GetTime(&frame.start, &frame.stop);
    // A sample too short for the agreed size fails before any row is read, and no frame is
    // recorded for it.
    if (sample->GetActualDataLength() < pitch * height) return E_FAIL;
    for (int y = 0; y < height; ++y) {
        // A bottom-up picture has its last row first in memory, so row 0 is read from source row
        // height - 1.
        const uint8_t* row = data + static_cast<size_t>(bottomUp ? height - 1 - y : y) * pitch;
        std::memcpy(m_picture.data() + static_cast<size_t>(y) * pitch, row, static_cast<size_t>(pitch));
    }
    auto pixel = [this](int x, int y) {
        const uint8_t* p = m_picture.data() + static_cast<size_t>(y) * pitch + x * 3;
        // RGB24 stores blue first, hence the reversed indices.
        return Rgb{p[2], p[1], p[0]};
    };
    frame.band = pixel(width / 2, 4);
    // The midpoint between row 10 and the bottom edge; a height of 48 samples row 29.
    frame.body = pixel(width / 2, (10 + height) / 2);
    std::lock_guard<std::mutex> hold(m_lock);
    m_frames.push_back(frame);
    return S_OK;
}

std::vector<RenderedFrame> RecordingRenderer::Frames() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_frames;
}

HRESULT RecordingAudioSink::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IBaseFilter)) return E_NOINTERFACE;
    *object = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
}

uint32_t RecordingAudioSink::Release() {
    // The count is kept in a local because the members are gone after delete this.
    uint32_t left = --m_references;
    if (left == 0) delete this;
    return left;
}

HRESULT RecordingAudioSink::Open(const WAVEFORMATEX& format) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Noted before the refusal, so a refused open still shows up in Calls().
    m_calls.push_back("open");
    if (refuseOpen) return E_FAIL;
    m_format = format;
    return S_OK;
}

// Takes everything at once and, with QueuedBytes() at 0, never appears full. Bytes are stored as
// 16-bit samples, so 400 bytes add 200 entries.
int RecordingAudioSink::Write(const uint8_t* data, int bytes) {
    std::lock_guard<std::mutex> hold(m_lock);
    size_t count = static_cast<size_t>(bytes) / 2;
    size_t old = m_samples.size();
    m_samples.resize(old + count);
    std::memcpy(m_samples.data() + old, data, count * 2);
    return bytes;
}

void RecordingAudioSink::SetVolume(int32_t newVolume, int32_t newBalance) {
    std::lock_guard<std::mutex> hold(m_lock);
    volume = newVolume;
    balance = newBalance;
}

// Repeats in a row collapse into one entry: run, run, pause is kept as run, pause.
void RecordingAudioSink::Note(const char* call) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_calls.empty() || m_calls.back() != call) m_calls.push_back(call);
}

WAVEFORMATEX RecordingAudioSink::Format() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_format;
}

std::vector<int16_t> RecordingAudioSink::Samples() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_samples;
}

std::vector<std::string> RecordingAudioSink::Calls() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_calls;
}

// The caller owns the returned reference. If either filter cannot be added, the graph is released
// here.
IGraphBuilder* MakeGraph(CBaseVideoRenderer* renderer, IMediaAudioSink* sink) {
    void* object = nullptr;
    if (FAILED(MediaCreateFilterGraph(CLSID_FilterGraph, IID_IGraphBuilder, &object))) return nullptr;
    auto* graph = static_cast<IGraphBuilder*>(object);
    if ((renderer && FAILED(graph->AddFilter(renderer, L"MovieRenderer"))) ||
        (sink && FAILED(graph->AddFilter(sink, L"Sound")))) {
        graph->Release();
        return nullptr;
    }
    return graph;
}

TestGraph::TestGraph(TestGraphOptions options) {
    if (options.renderer) renderer = new RecordingRenderer(std::move(options.accept));
    if (options.sink) sink = new RecordingAudioSink();
    graph = MakeGraph(renderer, sink);
    if (!graph) return;
    control = Ask<IMediaControl>(graph, IID_IMediaControl);
    seeking = Ask<IMediaSeeking>(graph, IID_IMediaSeeking);
    events = Ask<IMediaEvent>(graph, IID_IMediaEvent);
    filter = Ask<IMediaFilter>(graph, IID_IMediaFilter);
    audio = Ask<IBasicAudio>(graph, IID_IBasicAudio);
    filter->SetSyncSource(options.clock);
}

// The recorders' own references go last, so both objects outlive the release of the graph that
// uses them.
TestGraph::~TestGraph() {
    IUnknown* objects[] = {audio, filter, events, seeking, control, graph};
    for (IUnknown* object : objects)
        if (object) object->Release();
    if (renderer) renderer->Release();
    if (sink) sink->Release();
}

HRESULT TestGraph::Render(const std::string& name) {
    std::string path = name.find('/') == std::string::npos ? MovieFixture(name.c_str()) : name;
    return graph->RenderFile(WideName(path).c_str(), nullptr);
}

// A timeout or other failure passes through unchanged; only a completed wait with a code other
// than EC_COMPLETE becomes E_FAIL.
HRESULT TestGraph::WaitForEnd(int32_t timeoutMs) {
    int32_t code = 0;
    HRESULT waited = events->WaitForCompletion(timeoutMs, &code);
    if (waited == S_OK && code != EC_COMPLETE) return E_FAIL;
    return waited;
}

REFERENCE_TIME TestGraph::Position() {
    REFERENCE_TIME position = -1;
    seeking->GetCurrentPosition(&position);
    return position;
}

}  // namespace zb
