// The media player's decoding: a whole movie through the filter graph on its
// own threads, without a clock (every picture converted to RGB24 and handed to
// a renderer that copies it, as the movie renderer does), against bare FFmpeg
// decoding and converting the same file on the calling thread with the same
// settings. Counters: pictures a second.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/media.h"

namespace zb {
using namespace dshow;
using namespace codec;

namespace {

std::string BenchMovie(const char* name) { return std::string(MEDIA_BENCH_DIR) + "/" + name; }

// The end of the graph in BM_MediaGraphDecode. Accepting RGB24 alone forces the conversion
// upstream; the agreed format then sizes the buffer, and each sample is copied into it and
// counted. Samples arrive on the graph's threads, so the count is to be read only once the graph
// has completed.
class CopyingRenderer final : public CBaseVideoRenderer {
public:
    CopyingRenderer() : CBaseVideoRenderer(CLSID_FilterGraph, "bench", nullptr, nullptr) {}
    HRESULT CheckMediaType(const CMediaType* type) override {
        return type->subtype == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
    }
    HRESULT SetMediaType(const CMediaType* type) override {
        // The buffer takes its size from biSizeImage, so the upstream filter must fill that in:
        // 640 x 480 in RGB24 is 921,600 bytes. The format block is read as a VIDEOINFOHEADER,
        // while CheckMediaType looks at the subtype alone.
        const auto* format = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        frame.resize(format->bmiHeader.biSizeImage);
        return S_OK;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override {
        uint8_t* data = nullptr;
        sample->GetPointer(&data);
        // Copies the agreed picture size, not the sample's own length, so a sample must hold at
        // least that many bytes.
        std::memcpy(frame.data(), data, frame.size());
        ++pictures;
        return S_OK;
    }
    std::vector<uint8_t> frame;
    int pictures = 0;
};

// One iteration builds the graph, plays the whole movie and takes the graph down again, all of it
// timed, as opening and closing are in BM_FfmpegBareDecode.
void BM_MediaGraphDecode(benchmark::State& state, const char* file) {
    std::wstring wide;
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
    // 0x00E9.
    for (unsigned char c : BenchMovie(file)) wide.push_back(c);
    int64_t pictures = 0;
    for (auto _ : state) {
        auto* renderer = new CopyingRenderer();
        IGraphBuilder* graph = nullptr;
        MediaCreateFilterGraph(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph));
        // The renderer must be in the graph before RenderFile, which tries the filters already
        // present when it connects the video.
        graph->AddFilter(renderer, L"renderer");
        IMediaFilter* filter = nullptr;
        IMediaControl* control = nullptr;
        IMediaEvent* events = nullptr;
        graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&filter));
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        // Set before Run, so that from the first picture on nothing waits for its presentation
        // time.
        filter->SetSyncSource(false);
        if (FAILED(graph->RenderFile(wide.c_str(), nullptr))) {
            state.SkipWithError("RenderFile failed");
            break;
        }
        control->Run();
        int32_t code = 0;
        // Blocks without a time limit until the graph reports its end; the pictures are counted on
        // its own threads meanwhile.
        events->WaitForCompletion(-1, &code);
        // Read before the releases, since the renderer may be gone after the last one.
        pictures += renderer->pictures;
        events->Release();
        control->Release();
        filter->Release();
        graph->Release();
        renderer->Release();
    }
    state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}

// The same file with libavformat, libavcodec and libswscale alone: bottom-up BGR24, as the graph converts.
void BM_FfmpegBareDecode(benchmark::State& state, const char* file) {
    int64_t pictures = 0;
    std::string path = BenchMovie(file);
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            state.SkipWithError("open failed");
            break;
        }
        const AVCodec* codec = nullptr;
        int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, format->streams[index]->codecpar);
        // The size is known once the parameters are copied, and the thread count must be set
        // before avcodec_open2. 640 x 480 = 307,200 is above the limit of 230,400, so FFmpeg picks
        // the count (0); a 320 x 240 movie would get one thread.
        decoder->thread_count = decoder->width * decoder->height >= 640 * 360 ? 0 : 1;
        avcodec_open2(decoder, codec, nullptr);
        // Rows are rounded up to a multiple of 4 bytes: a width of 642 needs 1926 and gets 1928,
        // while 640 needs exactly 1920.
        int width = decoder->width, height = decoder->height, pitch = (width * 3 + 3) & ~3;
        std::vector<uint8_t> rgb(static_cast<size_t>(pitch) * height), copy(rgb.size());
        SwsContext* scaler = nullptr;
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // A packet may give no picture or several, so pictures are taken until the decoder has
        // none ready. Emptying it after each packet also keeps it able to accept the next.
        auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) == 0) {
                // The scaler is kept while the frame's size and format stay the same and rebuilt
                // when they change; the output size is fixed.
                scaler =
                    sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                         width, height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
                // Starting at the last row with a negative stride writes the picture bottom-up:
                // for 640 x 480 the first row goes to byte 479 x 1920 = 919,680.
                uint8_t* rows[4] = {rgb.data() + static_cast<size_t>(height - 1) * pitch};
                int strides[4] = {-pitch};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, rows, strides);
                // Stands for the copy that CopyingRenderer makes of each picture, so both sides do
                // the same work.
                std::memcpy(copy.data(), rgb.data(), rgb.size());
                ++pictures;
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index) avcodec_send_packet(decoder, packet);
            av_packet_unref(packet);
            drain();
        }
        // An empty packet marks the end of the stream and makes the decoder give out the pictures
        // it still holds for reordering or in its threads; without it the count would fall short.
        avcodec_send_packet(decoder, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(scaler);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
    state.counters["pictures/s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}

// Wall time is used because the decoding runs on other threads, whose work the calling thread's
// CPU time would miss. The pictures/s counters are divided by the same time.
BENCHMARK_CAPTURE(BM_MediaGraphDecode, h264_640x480, "h264_640x480.mp4")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FfmpegBareDecode, h264_640x480, "h264_640x480.mp4")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_MediaGraphDecode, vp9_640x480, "vp9_640x480.webm")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FfmpegBareDecode, vp9_640x480, "vp9_640x480.webm")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

}  // namespace zb
