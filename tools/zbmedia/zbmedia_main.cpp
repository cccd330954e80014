// zbmedia: the media player from the command line, for trying movie files by hand.
//   zbmedia info FILE                 what RenderFile connects: picture size, length, sound format
//   zbmedia decode FILE               every picture and all the sound without a clock: counts and speed
//   zbmedia frame FILE SECONDS OUT    the picture shown at a time, as a binary PPM
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>  // (brings the clocks; <chrono> itself does not build with the library's code page)
#include <vector>

#include "platform/media/media.h"

namespace zb {
using namespace dshow;
using namespace codec;

namespace {

// Plays one movie file through a filter graph built around two collecting filters, and reports
// what reached them. A Player adds a renderer that copies pictures and a sink that counts sound
// bytes, then renders the file into the graph. The commands read their results from those two
// filters: Info after connecting alone, Decode after running to the end without a clock, Frame
// after a seek and a pause. Each command checks rendered before it uses the interface pointers,
// which may still be null after a failure. main picks the command and returns its exit status.
std::wstring Wide(const char* name) {
    std::wstring wide;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) wide.push_back(*p);
    return wide;
}

// Keeps the last picture, top row first.
class KeepingRenderer final : public CBaseVideoRenderer {
public:
    KeepingRenderer() : CBaseVideoRenderer(CLSID_FilterGraph, "zbmedia", nullptr, nullptr) {}
    // Taking only RGB24 with a VIDEOINFOHEADER is what lets SetMediaType cast pbFormat and count
    // three bytes a pixel.
    HRESULT CheckMediaType(const CMediaType* type) override {
        return type && type->subtype == MEDIASUBTYPE_RGB24 && type->formattype == FORMAT_VideoInfo ? S_OK : E_FAIL;
    }
    HRESULT SetMediaType(const CMediaType* type) override {
        const auto* format = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        width = format->bmiHeader.biWidth;
        height = std::abs(format->bmiHeader.biHeight);
        // A positive biHeight means that the bottom row comes first in memory, a negative one the
        // top row; height itself keeps only the size.
        bottomUp = format->bmiHeader.biHeight > 0;
        // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
        // gives a pitch of 16.
        pitch = (width * 3 + 3) & ~3;
        picture.assign(static_cast<size_t>(pitch) * height, 0);
        return S_OK;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        uint8_t* data = nullptr;
        sample->GetPointer(&data);
        // Rows are turned over when the source is bottom up, so picture is top row first either
        // way: with 480 rows, row 0 comes from row 479.
        for (int y = 0; y < height; ++y)
            std::memcpy(picture.data() + static_cast<size_t>(y) * pitch,
                        data + static_cast<size_t>(bottomUp ? height - 1 - y : y) * pitch, pitch);
        ++pictures;
        return S_OK;
    }
    int width = 0, height = 0, pitch = 0, pictures = 0;
    bool bottomUp = false;
    std::vector<uint8_t> picture;
};

class CountingSink final : public IMediaAudioSink {
public:
    HRESULT QueryInterface(const IID&, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++references; }
    uint32_t Release() override {
        uint32_t left = --references;
        if (!left) delete this;
        return left;
    }
    HRESULT Open(const WAVEFORMATEX& wave) override {
        format = wave;
        return S_OK;
    }
    int Write(const uint8_t*, int bytes) override {
        written += bytes;
        return bytes;
    }
    int QueuedBytes() override { return 0; }
    void Run() override {}
    void Pause() override {}
    void Flush() override {}
    void SetVolume(int32_t, int32_t) override {}
    void EndOfStream() override {}
    std::atomic<uint32_t> references{1};
    WAVEFORMATEX format = {};
    std::atomic<int64_t> written{0};
};

struct Player {
    KeepingRenderer* renderer = new KeepingRenderer();
    CountingSink* sink = new CountingSink();
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaSeeking* seeking = nullptr;
    IMediaEvent* events = nullptr;
    IMediaFilter* filter = nullptr;
    HRESULT rendered = E_FAIL;

    Player(const char* file, bool useClock) {
        if (FAILED(MediaCreateFilterGraph(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph))))
            return;
        // Both filters go in before RenderFile, so that they are already in the graph when the
        // file's streams are connected.
        graph->AddFilter(renderer, L"renderer");
        graph->AddFilter(sink, L"sound");
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&filter));
        filter->SetSyncSource(useClock);
        rendered = graph->RenderFile(Wide(file).c_str(), nullptr);
    }
    ~Player() {
        // Interfaces that were never obtained are null and skipped; the renderer and sink are
        // released after the graph.
        for (IUnknown* object :
             {static_cast<IUnknown*>(filter), static_cast<IUnknown*>(events), static_cast<IUnknown*>(seeking),
              static_cast<IUnknown*>(control), static_cast<IUnknown*>(graph)})
            if (object) object->Release();
        renderer->Release();
        sink->Release();
    }
};

int Info(const char* file) {
    Player player(file, true);
    std::printf("back end   %s\n", GetMediaBackendName() ? GetMediaBackendName() : "(none)");
    std::printf("RenderFile 0x%08x\n", static_cast<unsigned>(player.rendered));
    if (FAILED(player.rendered)) return 1;
    REFERENCE_TIME duration = 0;
    player.seeking->GetDuration(&duration);
    std::printf("picture    %d x %d, %s\n", player.renderer->width, player.renderer->height,
                player.renderer->width ? (player.renderer->bottomUp ? "bottom row first" : "top row first") : "none");
    // Times are in units of 100 ns, so 25,000,000 prints as 2.500 s.
    std::printf("length     %.3f s\n", duration / 1e7);
    const WAVEFORMATEX& wave = player.sink->format;
    // format stays all zero unless the sink's Open was called, so zero channels means that no
    // sound reached the sink.
    if (wave.nChannels)
        std::printf("sound      %u Hz, %u channels, 16 bits\n", wave.nSamplesPerSec, wave.nChannels);
    else
        std::printf("sound      none\n");
    return 0;
}

int Decode(const char* file) {
    auto begin = std::chrono::steady_clock::now();
    Player player(file, false);
    if (FAILED(player.rendered)) {
        std::printf("RenderFile 0x%08x\n", static_cast<unsigned>(player.rendered));
        return 1;
    }
    player.control->Run();
    int32_t code = 0;
    // Waits ten minutes at most; after a timeout the counts so far are still printed, but the
    // status is 1.
    HRESULT waited = player.events->WaitForCompletion(600000, &code);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const WAVEFORMATEX& wave = player.sink->format;
    // At 176,400 bytes a second, 352,800 bytes written make 2 s; without a sound format the rate
    // is 0 and the division is skipped.
    double sound = wave.nAvgBytesPerSec ? double(player.sink->written) / wave.nAvgBytesPerSec : 0;
    std::printf("%s: %d pictures %dx%d, %.3f s of sound, in %.3f s (%.1f pictures a second)%s\n", file,
                player.renderer->pictures, player.renderer->width, player.renderer->height, sound, seconds,
                player.renderer->pictures / seconds, waited == S_OK ? "" : ", did not end");
    return waited == S_OK ? 0 : 1;
}

int Frame(const char* file, double at, const char* out) {
    Player player(file, true);
    if (FAILED(player.rendered) || !player.renderer->width) {
        std::printf("no picture: RenderFile 0x%08x\n", static_cast<unsigned>(player.rendered));
        return 1;
    }
    REFERENCE_TIME position = static_cast<REFERENCE_TIME>(at * 1e7);
    // The seek comes before Pause, so that the graph starts delivering from the wanted time and
    // not from the beginning.
    player.seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    player.control->Pause();
    // Polls for the first picture, in 500 steps of 10 ms, or about 5 s at most.
    for (int i = 0; i < 500 && !player.renderer->pictures; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    KeepingRenderer* renderer = player.renderer;
    FILE* ppm = std::fopen(out, "wb");
    if (!ppm) return 1;
    std::fprintf(ppm, "P6\n%d %d\n255\n", renderer->width, renderer->height);
    for (int y = 0; y < renderer->height; ++y)
        for (int x = 0; x < renderer->width; ++x) {
            const uint8_t* p = renderer->picture.data() + static_cast<size_t>(y) * renderer->pitch + x * 3;
            // RGB24 keeps blue first in memory, while PPM wants red first.
            uint8_t rgb[3] = {p[2], p[1], p[0]};
            std::fwrite(rgb, 1, 3, ppm);
        }
    std::fclose(ppm);
    return 0;
}

}  // namespace

}  // namespace zb

using namespace zb;

int main(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "info")) return Info(argv[2]);
    if (argc == 3 && !std::strcmp(argv[1], "decode")) return Decode(argv[2]);
    // atof yields 0 for text that is no number, which asks for the start of the movie.
    if (argc == 5 && !std::strcmp(argv[1], "frame")) return Frame(argv[2], std::atof(argv[3]), argv[4]);
    std::fprintf(stderr, "usage: zbmedia info FILE | decode FILE | frame FILE SECONDS OUT.ppm\n");
    return 2;
}
