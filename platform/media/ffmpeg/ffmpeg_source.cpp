// The FFmpeg back end: a MediaSource that demuxes with libavformat (through an
// AVIOContext over the caller's byte reader, so files and memory are read the
// same way), decodes with libavcodec, converts pictures to 24-bit BGR with
// libswscale and sound to 16-bit interleaved PCM (mono or stereo) with
// libswresample.
//
// Bad input: sizes are capped before anything is allocated; a packet that
// does not decode is skipped; a read error or damaged container ends the
// stream as if the file ended there. Timestamps are clamped so that no
// arithmetic on them can overflow.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/media/media_backend.h"
#include "platform/os/os.h"

namespace zb::dshow {
using namespace codec;

namespace {

constexpr int kIoBufferSize = 64 * 1024;
constexpr int kMaxSide = 8192;
constexpr int64_t kMaxPixels = 4096LL * 4096;
constexpr int kMinSampleRate = 1000, kMaxSampleRate = 384000;
// Every time is kept within +-2^56 100-ns units (about 228 years) so sums of two never overflow.
constexpr int64_t kTimeLimit = int64_t(1) << 56;
constexpr AVRational kReferenceTimeBase = {1, 10000000};
constexpr int64_t kAudioJumpLimit = 10000000;  // 1 s

}  // namespace

namespace zb {
namespace {
// The containers and codecs a movie can be. Anything else FFmpeg could probe (still images, raw streams,
// rare formats, and the decoders under them) is refused before a byte of it is decoded.
constexpr const char* MOVIE_FORMATS = "mov,mp4,matroska,webm,avi,ogg,mpeg,mpegts";
constexpr AVCodecID MOVIE_CODECS[] = {
    AV_CODEC_ID_H264,       AV_CODEC_ID_HEVC,       AV_CODEC_ID_VP8,    AV_CODEC_ID_VP9,    AV_CODEC_ID_AV1,
    AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4,  AV_CODEC_ID_THEORA, AV_CODEC_ID_AAC,
    AV_CODEC_ID_MP3,        AV_CODEC_ID_OPUS,       AV_CODEC_ID_VORBIS, AV_CODEC_ID_FLAC,
    AV_CODEC_ID_MP2,  // the sound of MPEG-1 and MPEG-2 program and transport streams
    AV_CODEC_ID_AC3,
};
// A file holds at most this much time per byte (a still picture held for hours is about 1 s a byte); a
// longer duration, or one beyond the longest movie, is damage and taken as unknown.
constexpr int64_t MOST_MICROSECONDS_PER_BYTE = 10 * 1000000;
constexpr int64_t LONGEST_MOVIE_MICROSECONDS = int64_t(1000) * 3600 * 1000000;

bool IsMovieCodec(AVCodecID id) {
    if (id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT) return true;  // plain PCM of every kind
    for (AVCodecID allowed : MOVIE_CODECS)
        if (id == allowed) return true;
    return false;
}

// The names of every decoder of the movie codecs, for FFmpeg's own decoder allow-list (the stream probe
// opens decoders too).
const char* MovieDecoderNames() {
    static std::string names;
    static std::once_flag made;
    std::call_once(made, [] {
        void* iterator = nullptr;
        while (const AVCodec* codec = av_codec_iterate(&iterator)) {
            if (!av_codec_is_decoder(codec) || !IsMovieCodec(codec->id)) continue;
            if (!names.empty()) names += ',';
            names += codec->name;
        }
    });
    return names.c_str();
}

// The duration (AV_TIME_BASE units) when the file can hold it: 0 when it cannot, or says none.
int64_t BelievedDuration(int64_t duration, int64_t fileSize) {
    if (duration == AV_NOPTS_VALUE || duration <= 0 || duration > LONGEST_MOVIE_MICROSECONDS) return 0;
    if (fileSize >= 0 && duration / MOST_MICROSECONDS_PER_BYTE > fileSize) return 0;
    return duration;
}
}  // namespace
}  // namespace zb

namespace {

int64_t ClampTime(int64_t value) { return value > kTimeLimit ? kTimeLimit : value < -kTimeLimit ? -kTimeLimit : value; }

// A stream timestamp in 100-ns units from the movie's start; `fallback` when it has none.
int64_t ToReferenceTime(int64_t timestamp, AVRational timeBase, int64_t origin, int64_t fallback) {
    if (timestamp == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0) return fallback;
    int64_t value = av_rescale_q_rnd(timestamp, timeBase, kReferenceTimeBase,
                                     static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    return ClampTime(ClampTime(value) - origin);
}

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* reader = static_cast<MediaByteReader*>(opaque);
    int read = reader->read(reader->context, buffer, size);
    if (read < 0) return AVERROR(EIO);
    return read == 0 ? AVERROR_EOF : read;
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
    auto* reader = static_cast<MediaByteReader*>(opaque);
    if (whence & AVSEEK_SIZE) return reader->size >= 0 ? reader->size : AVERROR(ENOSYS);
    int origin = (whence & ~AVSEEK_FORCE) == SEEK_CUR ? 1 : (whence & ~AVSEEK_FORCE) == SEEK_END ? 2 : 0;
    int64_t position = reader->seek(reader->context, offset, origin);
    return position < 0 ? AVERROR(EIO) : position;
}

// FFmpeg's own messages (damaged packets, mostly) go to the debugger output, not to standard error.
void ForwardFfmpegMessage(void* object, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_WARNING) return;
    char text[512];
    int prefix = 1;
    av_log_format_line2(object, level, format, arguments, text, sizeof(text), &prefix);
    OsDebugOutput(text);
}

class FfmpegSource final : public MediaSource {
public:
    explicit FfmpegSource(const MediaByteReader& reader) : m_reader(reader) {}
    ~FfmpegSource() override;

    HRESULT Open();
    const MediaStreamInfo& Info() override { return m_info; }
    MediaUnit DecodeNext() override;
    void ConvertPicture(uint8_t* pixels, int pitch, bool bottomUp) override;
    bool Seek(REFERENCE_TIME position) override;

private:
    bool OpenVideo();
    bool OpenAudio();
    MediaUnit TakeVideoFrame();
    bool TakeAudioFrame(MediaUnit* unit);
    void Feed(AVCodecContext* decoder, const AVPacket* packet);

    MediaByteReader m_reader;
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;    // the sound being converted
    AVFrame* m_picture = nullptr;  // the last picture, kept until ConvertPicture or the next one
    MediaStreamInfo m_info = {};
    int64_t m_origin = 0;  // the container's start time, 100-ns units

    int m_videoIndex = -1;
    AVCodecContext* m_video = nullptr;
    AVRational m_videoTimeBase = {0, 1};
    SwsContext* m_scaler = nullptr;
    int m_scalerColours = -1;  // the matrix (2: BT.709) and range (1: full) the scaler was set up for
    bool m_havePicture = false;
    int64_t m_nextVideoStart = 0;

    int m_audioIndex = -1;
    AVCodecContext* m_audio = nullptr;
    AVRational m_audioTimeBase = {0, 1};
    SwrContext* m_resampler = nullptr;
    std::vector<uint8_t> m_pcm;
    std::vector<uint8_t> m_rows;  // pictures whose rows leave the scaler no room to spare are scaled here first
    int64_t m_nextAudioStart = 0;
    bool m_audioTimed = false;  // a frame has set m_nextAudioStart since the open or the last seek

    bool m_draining = false;  // the container has ended; the decoders give what they hold
    bool m_videoDone = false, m_audioDone = false;
    MediaUnitKind m_final = MediaUnitKind::Video;  // End or Error once reached
};

FfmpegSource::~FfmpegSource() {
    sws_freeContext(m_scaler);
    swr_free(&m_resampler);
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    av_frame_free(&m_frame);
    av_frame_free(&m_picture);
    av_packet_free(&m_packet);
    avformat_close_input(&m_format);
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_reader.close) m_reader.close(m_reader.context);
}

HRESULT FfmpegSource::Open() {
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) return E_OUTOFMEMORY;
    m_io = avio_alloc_context(buffer, kIoBufferSize, 0, &m_reader, ReadPacket, nullptr,
                              m_reader.size >= 0 ? SeekPacket : nullptr);
    if (!m_io) {
        av_free(buffer);
        return E_OUTOFMEMORY;
    }
    m_format = avformat_alloc_context();
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    m_picture = av_frame_alloc();
    if (!m_format || !m_packet || !m_frame || !m_picture) return E_OUTOFMEMORY;
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_format->format_whitelist = av_strdup(zb::MOVIE_FORMATS);
    m_format->codec_whitelist = av_strdup(zb::MovieDecoderNames());
    if (!m_format->format_whitelist || !m_format->codec_whitelist) return E_OUTOFMEMORY;
    // avformat_open_input frees the context when it fails.
    if (avformat_open_input(&m_format, nullptr, nullptr, nullptr) < 0) return VFW_E_UNKNOWN_FILE_TYPE;
    if (avformat_find_stream_info(m_format, nullptr) < 0) return VFW_E_UNKNOWN_FILE_TYPE;
    if (m_format->start_time != AV_NOPTS_VALUE)
        m_origin = ClampTime(av_rescale_q(m_format->start_time, AV_TIME_BASE_Q, kReferenceTimeBase));

    bool video = OpenVideo();
    bool audio = OpenAudio();
    if (!video && !audio) return VFW_E_UNSUPPORTED_STREAM;
    int64_t duration = zb::BelievedDuration(m_format->duration, m_reader.size);
    if (duration > 0) m_info.duration = ClampTime(av_rescale_q(duration, AV_TIME_BASE_Q, kReferenceTimeBase));
    return S_OK;
}

bool FfmpegSource::OpenVideo() {
    const AVCodec* codec = nullptr;
    int index = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec || !zb::IsMovieCodec(codec->id)) return false;
    AVStream* stream = m_format->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxSide ||
        parameters->height > kMaxSide || int64_t(parameters->width) * parameters->height > kMaxPixels)
        return false;
    m_video = avcodec_alloc_context3(codec);
    if (!m_video || avcodec_parameters_to_context(m_video, parameters) < 0) return false;
    // Threads pay off only on larger pictures; small ones decode faster on this one.
    m_video->thread_count = int64_t(parameters->width) * parameters->height >= 640 * 360 ? 0 : 1;
    if (avcodec_open2(m_video, codec, nullptr) < 0) {
        avcodec_free_context(&m_video);
        return false;
    }
    m_videoIndex = index;
    m_videoTimeBase = stream->time_base;
    AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate
                                                                                       : stream->r_frame_rate;
    int64_t frame = rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), kReferenceTimeBase) : 0;
    // A rate the container gets wrong (0, or thousands a second) is taken as 30 a second.
    m_info.frameDuration = frame >= 10000 && frame <= 100000000 ? frame : 333333;
    m_info.hasVideo = true;
    m_info.width = parameters->width;
    m_info.height = parameters->height;
    return true;
}

bool FfmpegSource::OpenAudio() {
    const AVCodec* codec = nullptr;
    int index = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, &codec, 0);
    if (index < 0 || !codec || !zb::IsMovieCodec(codec->id)) return false;
    AVStream* stream = m_format->streams[index];
    m_audio = avcodec_alloc_context3(codec);
    if (!m_audio || avcodec_parameters_to_context(m_audio, stream->codecpar) < 0) return false;
    if (avcodec_open2(m_audio, codec, nullptr) < 0 || m_audio->sample_rate < kMinSampleRate ||
        m_audio->sample_rate > kMaxSampleRate || m_audio->ch_layout.nb_channels <= 0) {
        avcodec_free_context(&m_audio);
        return false;
    }
    int channels = m_audio->ch_layout.nb_channels >= 2 ? 2 : 1;
    AVChannelLayout out = {};
    av_channel_layout_default(&out, channels);
    AVChannelLayout in = {};  // zeroed: av_channel_layout_copy first frees what the target holds
    if (m_audio->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, m_audio->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&in, &m_audio->ch_layout) < 0) {
        avcodec_free_context(&m_audio);
        return false;
    }
    int made = swr_alloc_set_opts2(&m_resampler, &out, AV_SAMPLE_FMT_S16, m_audio->sample_rate, &in,
                                   m_audio->sample_fmt, m_audio->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (made < 0 || swr_init(m_resampler) < 0) {
        swr_free(&m_resampler);
        avcodec_free_context(&m_audio);
        return false;
    }
    m_audioIndex = index;
    m_audioTimeBase = stream->time_base;
    m_info.hasAudio = true;
    m_info.sampleRate = m_audio->sample_rate;
    m_info.channels = channels;
    return true;
}

void FfmpegSource::Feed(AVCodecContext* decoder, const AVPacket* packet) {
    // A packet the decoder refuses is damaged: it is skipped, and the stream goes on.
    int sent = avcodec_send_packet(decoder, packet);
    (void)sent;
}

MediaUnit FfmpegSource::TakeVideoFrame() {
    int64_t start = ToReferenceTime(m_picture->best_effort_timestamp, m_videoTimeBase, m_origin, m_nextVideoStart);
    m_nextVideoStart = ClampTime(start + m_info.frameDuration);
    m_havePicture = true;
    return {MediaUnitKind::Video, start, m_nextVideoStart, nullptr, 0};
}

bool FfmpegSource::TakeAudioFrame(MediaUnit* unit) {
    const AVFrame* frame = m_frame;
    // A frame whose layout differs from the one the resampler was made for (damage, or a change
    // mid-stream) is dropped rather than read with the wrong layout.
    if (frame->format != m_audio->sample_fmt || frame->sample_rate != m_info.sampleRate ||
        frame->ch_layout.nb_channels != m_audio->ch_layout.nb_channels || frame->nb_samples <= 0)
        return false;
    int capacity = swr_get_out_samples(m_resampler, frame->nb_samples);
    if (capacity <= 0) return false;
    m_pcm.resize(static_cast<size_t>(capacity) * m_info.channels * 2);
    uint8_t* out = m_pcm.data();
    int converted =
        swr_convert(m_resampler, &out, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted <= 0) return false;
    int64_t start = ToReferenceTime(frame->best_effort_timestamp, m_audioTimeBase, m_origin, m_nextAudioStart);
    // Sound follows on from the samples before it: a time stamp more than a second away from that (damage)
    // is not believed, so that sound is never held back or thrown away for a wrong time.
    if (m_audioTimed && (start - m_nextAudioStart > kAudioJumpLimit || m_nextAudioStart - start > kAudioJumpLimit))
        start = m_nextAudioStart;
    m_audioTimed = true;
    m_nextAudioStart = ClampTime(start + av_rescale(converted, 10000000, m_info.sampleRate));
    *unit = {MediaUnitKind::Audio, start, m_nextAudioStart, m_pcm.data(), converted * m_info.channels * 2};
    return true;
}

MediaUnit FfmpegSource::DecodeNext() {
    if (m_final != MediaUnitKind::Video) return {m_final, 0, 0, nullptr, 0};
    for (;;) {
        if (m_video && !m_videoDone) {
            av_frame_unref(m_picture);
            m_havePicture = false;
            int got = avcodec_receive_frame(m_video, m_picture);
            if (got == 0) return TakeVideoFrame();
            if (got == AVERROR_EOF || (got != AVERROR(EAGAIN) && m_draining)) m_videoDone = true;
        }
        if (m_audio && !m_audioDone) {
            int got = avcodec_receive_frame(m_audio, m_frame);
            if (got == 0) {
                MediaUnit unit;
                bool taken = TakeAudioFrame(&unit);
                av_frame_unref(m_frame);
                if (taken) return unit;
                continue;
            }
            if (got == AVERROR_EOF || (got != AVERROR(EAGAIN) && m_draining)) m_audioDone = true;
        }
        if (m_draining) {
            if ((!m_video || m_videoDone) && (!m_audio || m_audioDone)) {
                m_final = MediaUnitKind::End;
                return {m_final, 0, 0, nullptr, 0};
            }
            continue;
        }
        int read = av_read_frame(m_format, m_packet);
        if (read < 0) {
            // The end of the file, or damage that the demuxer cannot get past: what was read still plays.
            m_draining = true;
            if (m_video) avcodec_send_packet(m_video, nullptr);
            if (m_audio) avcodec_send_packet(m_audio, nullptr);
            continue;
        }
        if (m_packet->stream_index == m_videoIndex && m_video)
            Feed(m_video, m_packet);
        else if (m_packet->stream_index == m_audioIndex && m_audio)
            Feed(m_audio, m_packet);
        av_packet_unref(m_packet);
    }
}

void FfmpegSource::ConvertPicture(uint8_t* pixels, int pitch, bool bottomUp) {
    const AVFrame* picture = m_picture;
    int width = m_info.width, height = m_info.height;
    uint8_t* rows[4] = {bottomUp ? pixels + static_cast<ptrdiff_t>(height - 1) * pitch : pixels, nullptr, nullptr,
                        nullptr};
    int strides[4] = {bottomUp ? -pitch : pitch, 0, 0, 0};
    // A picture whose size changed mid-stream is scaled to the size the renderer agreed to.
    bool usable = m_havePicture && picture->format >= 0 && picture->width > 0 && picture->height > 0 &&
                  picture->width <= kMaxSide && picture->height <= kMaxSide;
    SwsContext* before = m_scaler;
    if (usable)
        m_scaler =
            sws_getCachedContext(m_scaler, picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                                 width, height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!usable || !m_scaler) {
        for (int y = 0; y < height; ++y) std::memset(pixels + static_cast<ptrdiff_t>(y) * pitch, 0, width * 3);
        return;
    }
    // The scaler's own tables are BT.601 with limited-range input, its fast path. Other matrices and ranges are
    // set only for pictures that have them (the tables are costly to rebuild, and set by hand they take a
    // slower path).
    int colours = (picture->colorspace == AVCOL_SPC_BT709 ? 2 : 0) | (picture->color_range == AVCOL_RANGE_JPEG);
    if (m_scaler != before || colours != m_scalerColours) {
        if (colours != 0 || m_scalerColours > 0) {
            const int* matrix = sws_getCoefficients(colours & 2 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
            sws_setColorspaceDetails(m_scaler, matrix, colours & 1, matrix, 1, 0, 1 << 16, 1 << 16);
        }
        m_scalerColours = colours;
    }
    // The scaler's vector paths write whole blocks of pixels, past the end of a row that is not a whole number
    // of them (a 322-pixel picture overran the caller's last row): such pictures go through rows with room.
    if (width % 16 == 0) {
        sws_scale(m_scaler, picture->data, picture->linesize, 0, picture->height, rows, strides);
        return;
    }
    int roomyPitch = (width * 3 + 63) / 64 * 64 + 64;
    m_rows.resize(static_cast<size_t>(roomyPitch) * height);
    uint8_t* roomy[4] = {m_rows.data(), nullptr, nullptr, nullptr};
    int roomyStrides[4] = {roomyPitch, 0, 0, 0};
    sws_scale(m_scaler, picture->data, picture->linesize, 0, picture->height, roomy, roomyStrides);
    for (int y = 0; y < height; ++y)
        std::memcpy(rows[0] + static_cast<ptrdiff_t>(y) * strides[0],
                    m_rows.data() + static_cast<size_t>(y) * roomyPitch, static_cast<size_t>(width) * 3);
}

bool FfmpegSource::Seek(REFERENCE_TIME position) {
    int64_t target = av_rescale_q(ClampTime(ClampTime(position) + m_origin), kReferenceTimeBase, AV_TIME_BASE_Q);
    if (av_seek_frame(m_format, -1, target, AVSEEK_FLAG_BACKWARD) < 0 &&
        avformat_seek_file(m_format, -1, INT64_MIN, target, target, 0) < 0)
        return false;
    if (m_video) avcodec_flush_buffers(m_video);
    if (m_audio) {
        avcodec_flush_buffers(m_audio);
        swr_init(m_resampler);  // drops what the resampler held back
    }
    m_draining = m_videoDone = m_audioDone = false;
    m_havePicture = false;
    m_final = MediaUnitKind::Video;
    m_nextVideoStart = m_nextAudioStart = ClampTime(position);
    m_audioTimed = false;
    return true;
}

MediaSource* OpenFfmpegSource(const MediaByteReader& reader, HRESULT* result) {
    static std::once_flag routed;
    std::call_once(routed, [] { av_log_set_callback(ForwardFfmpegMessage); });
    auto* source = new (std::nothrow) FfmpegSource(reader);
    if (!source) {
        if (reader.close) reader.close(reader.context);
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    *result = source->Open();
    if (FAILED(*result)) {
        delete source;
        return nullptr;
    }
    return source;
}

}  // namespace

const MediaBackend g_ffmpegMediaBackend = {"ffmpeg", "FFmpeg's demuxers and decoders (libavformat, libavcodec)",
                                           OpenFfmpegSource};

}  // namespace zb::dshow
