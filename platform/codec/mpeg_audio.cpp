// MPEG audio (WAVE_FORMAT_MPEGLAYER3 and WAVE_FORMAT_MPEG) through
// libmpg123 in feed mode. The source is fed one whole frame at a time, and
// only while the PCM of another frame fits, so every byte reported used has
// been turned into PCM and nothing waits inside the decoder at the end. The
// info frame of an encoder (Xing/LAME) decodes as the silent frame it is and
// no padding is trimmed: the PCM has frames × samples-per-frame samples (the
// sound readers leave the info frame out and trim the delay and padding).
// Bytes that are not a frame header are skipped; a frame cut off by the end
// of the data is not decoded.
//
// Size estimates come from the stated bit rate, not from the format's block
// size (FFmpeg writes 1,152 there whatever its frames are): the PCM estimate
// is an upper bound for frames of that rate or more.
#include <mpg123.h>

#include <mutex>
#include <new>

#include "platform/codec/acm_codec.h"
#include "platform/codec/mpeg_audio_header.h"

namespace zb::codec {

namespace {
struct MpegState {
    mpg123_handle* decoder;
    WAVEFORMATEX pcm;
    uint32_t bytesPerSecond;   // the stated bit rate ÷ 8: the size estimates' unit
    uint32_t samplesPerFrame;  // the largest a frame of this stream has
};

std::once_flag g_initOnce;

template <uint16_t Tag>
void* OpenMpeg(const WAVEFORMATEX* source) {
    if (source->wFormatTag != Tag || source->nChannels < 1 || source->nChannels > 2 || source->nSamplesPerSec < 8000 ||
        source->nSamplesPerSec > 48000)
        return nullptr;
    // No stated rate: 128 kbit/s, the common one. Below 8 kbit/s (the lowest MPEG rate) is no rate.
    uint32_t bytesPerSecond = source->nAvgBytesPerSec ? source->nAvgBytesPerSec : 16000;
    if (bytesPerSecond < 1000) bytesPerSecond = 1000;
    std::call_once(g_initOnce, [] { mpg123_init(); });
    int error = 0;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (!decoder) return nullptr;
    long flags = MPG123_QUIET | MPG123_IGNORE_INFOFRAME | MPG123_NO_READAHEAD |
                 (source->nChannels == 2 ? MPG123_FORCE_STEREO : MPG123_FORCE_MONO);
    bool ready =
        mpg123_param(decoder, MPG123_FLAGS, flags, 0) == MPG123_OK &&
        mpg123_param(decoder, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0) == MPG123_OK &&
        mpg123_format_none(decoder) == MPG123_OK &&
        mpg123_format(decoder, static_cast<long>(source->nSamplesPerSec),
                      source->nChannels == 2 ? MPG123_STEREO : MPG123_MONO, MPG123_ENC_SIGNED_16) == MPG123_OK &&
        mpg123_open_feed(decoder) == MPG123_OK;
    auto* state = ready ? new (std::nothrow) MpegState : nullptr;
    if (!state) {
        mpg123_delete(decoder);
        return nullptr;
    }
    state->decoder = decoder;
    MakePcm16Format(source, &state->pcm);
    state->bytesPerSecond = bytesPerSecond;
    // MPEG-1 frames of Layers II and III hold 1,152 samples, MPEG-2 Layer III 576, Layer I 384.
    state->samplesPerFrame = 1152;
    return state;
}

void CloseMpeg(void* opaque) {
    auto* state = static_cast<MpegState*>(opaque);
    mpg123_delete(state->decoder);
    delete state;
}

void MpegPcm(void* state, WAVEFORMATEX* pcm) { *pcm = static_cast<MpegState*>(state)->pcm; }

uint32_t MpegPcmSize(void* opaque, uint32_t sourceBytes) {
    auto* state = static_cast<MpegState*>(opaque);
    // A frame of s samples at the rate is s × bytes per second ÷ rate long, less under 4 bytes of rounding
    // (Layer I counts in 4-byte slots); frames are 384 samples at least. So samples per byte are at most
    // 384 × rate ÷ (384 × bytes per second − 4 × rate), and one frame more covers a part frame.
    const uint64_t rate = state->pcm.nSamplesPerSec;
    const uint64_t denominator = 384ull * state->bytesPerSecond - 4 * rate;
    uint64_t samples = (static_cast<uint64_t>(sourceBytes) * 384 * rate + denominator - 1) / denominator;
    uint64_t bytes = (samples + state->samplesPerFrame) * state->pcm.nBlockAlign;
    return bytes > 0x7FFFFFFF ? 0x7FFFFFFF & ~3u : static_cast<uint32_t>(bytes);
}

uint32_t MpegSourceSize(void* opaque, uint32_t pcmBytes) {
    auto* state = static_cast<MpegState*>(opaque);
    uint64_t samples = pcmBytes / state->pcm.nBlockAlign;
    return static_cast<uint32_t>(samples * state->bytesPerSecond / state->pcm.nSamplesPerSec);
}

// Takes what the decoder has made into pcm[*produced ..].
void Drain(MpegState* state, uint8_t* pcm, uint32_t pcmBytes, uint32_t* produced) {
    while (*produced < pcmBytes) {
        size_t got = 0;
        int result = mpg123_read(state->decoder, pcm + *produced, pcmBytes - *produced, &got);
        *produced += static_cast<uint32_t>(got);
        if (result == MPG123_NEW_FORMAT) continue;
        if (result != MPG123_OK || got == 0) break;
    }
}

void ConvertMpeg(void* opaque, const uint8_t* source, uint32_t sourceBytes, uint32_t* used, uint8_t* pcm,
                 uint32_t pcmBytes, uint32_t* made) {
    auto* state = static_cast<MpegState*>(opaque);
    uint32_t consumed = 0, produced = 0;
    const uint32_t framePcm = state->samplesPerFrame * state->pcm.nBlockAlign;
    Drain(state, pcm, pcmBytes, &produced);
    while (consumed + 4 <= sourceBytes && pcmBytes - produced >= framePcm) {
        MpegAudioHeader header;
        if (!ParseMpegAudioHeader(source + consumed, &header)) {
            ++consumed;
            continue;
        }
        uint32_t length = static_cast<uint32_t>(header.frameBytes);
        // A frame that goes on past the range waits for the next call; one cut off by the end of the data
        // is never decoded.
        if (length > sourceBytes - consumed) break;
        mpg123_feed(state->decoder, source + consumed, length);
        consumed += length;
        Drain(state, pcm, pcmBytes, &produced);
    }
    *used = consumed;
    *made = produced;
}
}  // namespace

const AcmCodec g_mpegLayer3Codec = {WAVE_FORMAT_MPEGLAYER3,
                                    OpenMpeg<WAVE_FORMAT_MPEGLAYER3>,
                                    CloseMpeg,
                                    MpegPcm,
                                    MpegPcmSize,
                                    MpegSourceSize,
                                    ConvertMpeg};
const AcmCodec g_mpegCodec = {
    WAVE_FORMAT_MPEG, OpenMpeg<WAVE_FORMAT_MPEG>, CloseMpeg, MpegPcm, MpegPcmSize, MpegSourceSize, ConvertMpeg};

}  // namespace zb::codec
