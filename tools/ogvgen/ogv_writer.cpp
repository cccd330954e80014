// Encoding and muxing of the generated movies. Each stream's pages are made on
// their own, stamped with the time their last packet ends, and merged into the
// file in the order the interleave setting asks for: beginning-of-stream pages
// first (Theora, then Vorbis), then the other header pages, then the data.
#include <theora/theoraenc.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/ogvgen/ogv_writer.h"

namespace zb {

namespace {
// Encodes generated pictures and sound into Theora and Vorbis streams and joins them into one Ogg
// file. EncodeVideo and EncodeAudio each sort their pages into three lists: first header page,
// other headers, data. Data packets become pages through libogg and TakePages, or through
// SmallPager, and each page is copied with a time in seconds. WriteOgv writes the header lists in
// a fixed order and merges the data lists by time, which relies on each list already being in time
// order.
struct StampedPage {
    double time;  // seconds; headers are negative so they come first
    std::vector<uint8_t> bytes;
};

// Copies the bytes, because an ogg_page only points into buffers that are reused for the next
// page.
void AppendPage(const ogg_page& page, double time, std::vector<StampedPage>* pages) {
    StampedPage stamped{time, {}};
    stamped.bytes.assign(page.header, page.header + page.header_len);
    stamped.bytes.insert(stamped.bytes.end(), page.body, page.body + page.body_len);
    pages->push_back(std::move(stamped));
}

// Moves the pages the stream has ready into pages; `flush` forces out a page even when it is not full.
// timeOf converts a page's granule position; pages without one take the time of the page before.
template <typename TimeOf>
void TakePages(ogg_stream_state* stream, bool flush, TimeOf timeOf, std::vector<StampedPage>* pages) {
    ogg_page page;
    while (flush ? ogg_stream_flush(stream, &page) : ogg_stream_pageout(stream, &page)) {
        ogg_int64_t granule = ogg_page_granulepos(&page);
        // Repeating the previous time keeps the list sorted for the merge when a page lies wholly
        // inside a packet.
        double time = granule >= 0 ? timeOf(granule) : (pages->empty() ? 0.0 : pages->back().time);
        AppendPage(page, time, pages);
    }
}

// Pages of at most SMALL_PAGE_SEGMENTS lacing values, written here because libogg's pager keeps a packet
// whole on one page up to 255 segments. Each page carries the granule position of the last packet that
// ends on it (-1 when none does) and the continued flag when it begins inside a packet.
constexpr int SMALL_PAGE_SEGMENTS = 8;
// Holds the page being filled between packets: Add cuts packets into segments and emits full
// pages, and a final Emit writes what is left. The serial and page numbers carry on from the
// libogg stream that wrote the headers.
struct SmallPager {
    SmallPager(int serialNumber, long nextSequence) : serial(serialNumber), sequence(nextSequence) {}
    int serial;
    long sequence;
    std::vector<uint8_t> lacing, body;
    ogg_int64_t granule = -1;
    bool continued = false;

    // Ogg stores a packet as 255-byte segments ended by a shorter one: 600 bytes give 255, 255,
    // 90, and 510 bytes give 255, 255, 0. On an empty page, a 2100-byte packet fills eight
    // segments with 2040 bytes, and the last 60 start a continued page.
    template <typename TimeOf>
    void Add(const ogg_packet& packet, TimeOf timeOf, std::vector<StampedPage>* pages) {
        long left = packet.bytes;
        const unsigned char* data = packet.packet;
        for (;;) {
            int value = int(std::min<long>(left, 255));
            lacing.push_back(uint8_t(value));
            body.insert(body.end(), data, data + value);
            data += value;
            left -= value;
            bool ends = value < 255;
            if (ends) granule = packet.granulepos;
            if (int(lacing.size()) == SMALL_PAGE_SEGMENTS || (ends && packet.e_o_s)) {
                Emit(packet.e_o_s && ends, timeOf, pages);
                // A page that fills exactly at a packet's end is followed by one that starts
                // fresh.
                continued = !ends;
            }
            if (ends) break;
        }
    }
    template <typename TimeOf>
    void Emit(bool last, TimeOf timeOf, std::vector<StampedPage>* pages) {
        // Nothing is pending when the last packet has already closed its page, so the closing Emit
        // adds no empty page.
        if (lacing.empty()) return;
        unsigned char header[27 + 255] = {'O', 'g', 'g', 'S', 0};
        // Bit 0 marks a continued page and bit 2 the last one. The beginning-of-stream bit is not
        // needed, as libogg writes the header pages.
        header[5] = uint8_t((continued ? 1 : 0) | (last ? 4 : 0));
        // Numbers are little-endian; a granule of -1 becomes eight 0xFF bytes, Ogg's mark for a
        // page on which no packet ends.
        for (int i = 0; i < 8; i++) header[6 + i] = uint8_t(uint64_t(granule) >> (8 * i));
        for (int i = 0; i < 4; i++) header[14 + i] = uint8_t(uint32_t(serial) >> (8 * i));
        for (int i = 0; i < 4; i++) header[18 + i] = uint8_t(uint32_t(sequence) >> (8 * i));
        header[26] = uint8_t(lacing.size());
        memcpy(header + 27, lacing.data(), lacing.size());
        ogg_page page{header, long(27 + lacing.size()), body.data(), long(body.size())};
        // The checksum covers header and body, so it comes after every other field is filled in.
        ogg_page_checksum_set(&page);
        double time = granule >= 0 ? timeOf(granule) : (pages->empty() ? 0.0 : pages->back().time);
        AppendPage(page, time, pages);
        sequence++;
        lacing.clear();
        body.clear();
        granule = -1;
    }
};

// Finds the smallest shift with 2^shift above the interval: 64 gives 7. A Theora granule position
// keeps the frames since the last key frame in that many low bits, with the key frame's number
// above them.
int GranuleShiftFor(int keyframeInterval) {
    int shift = 0;
    while ((1 << shift) <= keyframeInterval) shift++;
    return shift;
}

// Without video there is no picture to match, so the sound lasts two seconds; 600 frames at 30/1
// give 20.
double DurationSeconds(const OgvOptions& options) {
    if (!options.video) return 2.0;
    return double(options.frameCount) * options.fpsDenominator / options.fpsNumerator;
}

bool EncodeVideo(const OgvOptions& options, std::vector<StampedPage>* bos, std::vector<StampedPage>* headers,
                 std::vector<StampedPage>* data, std::string* error) {
    th_info info;
    th_info_init(&info);
    info.frame_width = OgvCodedWidth(options);
    info.frame_height = OgvCodedHeight(options);
    info.pic_width = options.pictureWidth;
    info.pic_height = options.pictureHeight;
    info.pic_x = options.pictureX;
    info.pic_y = options.pictureY;
    info.fps_numerator = options.fpsNumerator;
    info.fps_denominator = options.fpsDenominator;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = options.chroma == 444 ? TH_PF_444 : options.chroma == 422 ? TH_PF_422 : TH_PF_420;
    info.target_bitrate = 0;
    info.quality = options.quality;
    info.keyframe_granule_shift = GranuleShiftFor(options.keyframeInterval);
    th_enc_ctx* encoder = th_encode_alloc(&info);
    // The encoder keeps its own copy of the settings, so info can be cleared whether or not it was
    // created.
    th_info_clear(&info);
    if (!encoder) {
        *error = "the Theora encoder refused the picture format";
        return false;
    }
    ogg_uint32_t keyframeInterval = options.keyframeInterval;
    th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &keyframeInterval, sizeof keyframeInterval);
    int speed = 0;
    // The highest speed level trades compression for faster encoding.
    if (th_encode_ctl(encoder, TH_ENCCTL_GET_SPLEVEL_MAX, &speed, sizeof speed) == 0)
        th_encode_ctl(encoder, TH_ENCCTL_SET_SPLEVEL, &speed, sizeof speed);

    ogg_stream_state stream;
    // Streams in one Ogg file are told apart by serial number, so this must differ from the one in
    // EncodeAudio.
    ogg_stream_init(&stream, 0x7EE0);
    th_comment comment;
    th_comment_init(&comment);
    auto timeOf = [encoder](ogg_int64_t granule) { return th_granule_time(encoder, granule); };
    ogg_packet packet;
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&stream, &packet);
        // The first header packet must have a page to itself; the later ones gather in the stream
        // and are flushed after the loop, so that data starts on a new page.
        if (first)
            TakePages(
                &stream, true, [](ogg_int64_t) { return -2.0; }, bos);
        first = false;
    }
    TakePages(
        &stream, true, [](ogg_int64_t) { return -1.0; }, headers);
    th_comment_clear(&comment);

    SmallPager pager(int(stream.serialno), stream.pageno);
    bool small = options.interleave == OgvInterleave::SmallPages;
    OgvPlanes planes;
    for (int frame = 0; frame < options.frameCount; frame++) {
        DrawOgvFrame(options, frame, &planes);
        th_ycbcr_buffer buffer;
        for (int plane = 0; plane < 3; plane++)
            buffer[plane] = {planes.width[plane], planes.height[plane], planes.width[plane],
                             planes.plane[plane].data()};
        th_encode_ycbcr_in(encoder, buffer);
        // Passing last lets the encoder mark the final packet as the end of the stream.
        bool last = frame == options.frameCount - 1;
        while (th_encode_packetout(encoder, last, &packet) > 0) {
            if (small) {
                pager.Add(packet, timeOf, data);
                continue;
            }
            ogg_stream_packetin(&stream, &packet);
            TakePages(&stream, options.interleave == OgvInterleave::PagePerPacket, timeOf, data);
        }
    }
    // Only the pager or the stream can hold leftovers, depending on the mode; the other call does
    // nothing. With no frames both do nothing and the file has headers only.
    pager.Emit(false, timeOf, data);
    TakePages(&stream, true, timeOf, data);
    ogg_stream_clear(&stream);
    // timeOf uses the encoder, so it is freed only after the last page is stamped.
    th_encode_free(encoder);
    return true;
}

// A steady 440 Hz tone with a short 2 kHz click at the start of every second.
float AudioSample(int64_t index, int rate) {
    // The phase comes from the absolute sample index, so the tone runs on smoothly across chunks.
    double t = double(index) / rate;
    double sample = 0.1 * sin(2 * M_PI * 440 * t);
    double sinceSecond = t - floor(t);
    // The click fades linearly to zero over 8 ms, about 353 samples at 44100 Hz; the sum stays
    // below 0.7.
    if (sinceSecond < 0.008) sample += 0.6 * sin(2 * M_PI * 2000 * sinceSecond) * (1 - sinceSecond / 0.008);
    return float(sample);
}

bool EncodeAudio(const OgvOptions& options, std::vector<StampedPage>* bos, std::vector<StampedPage>* headers,
                 std::vector<StampedPage>* data, std::string* error) {
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, options.audioChannels, options.audioRate, 0.0f) != 0) {
        vorbis_info_clear(&info);
        *error = "the Vorbis encoder refused the audio format";
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0xA0D1);
    ogg_packet identification, commentPacket, setup;
    vorbis_analysis_headerout(&dsp, &comment, &identification, &commentPacket, &setup);
    ogg_stream_packetin(&stream, &identification);
    TakePages(
        &stream, true, [](ogg_int64_t) { return -2.0; }, bos);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &setup);
    TakePages(
        &stream, true, [](ogg_int64_t) { return -1.0; }, headers);

    // The lead shifts only the sorting time, not the granule positions: a page ending at 5 s sorts
    // as 2 s and so lands early in the file.
    double lead = options.interleave == OgvInterleave::AudioAhead ? 3.0 : 0.0;
    auto timeOf = [&dsp, lead](ogg_int64_t granule) { return vorbis_granule_time(&dsp, granule) - lead; };
    double seconds = options.audioMilliseconds >= 0 ? options.audioMilliseconds / 1000.0 : DurationSeconds(options);
    int64_t total = int64_t(seconds * options.audioRate);
    SmallPager pager(int(stream.serialno), stream.pageno);
    bool small = options.interleave == OgvInterleave::SmallPages;
    constexpr int CHUNK = 1024;
    // 20 seconds at 44100 Hz are 882000 samples: 861 full chunks, one of 336, then a pass with
    // count 0.
    for (int64_t done = 0;;) {
        int count = int(std::min<int64_t>(CHUNK, total - done));
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, count);
            for (int i = 0; i < count; i++) {
                float sample = AudioSample(done + i, options.audioRate);
                for (int channel = 0; channel < options.audioChannels; channel++) buffer[channel][i] = sample;
            }
            done += count;
        }
        // A count of 0 tells Vorbis the input has ended. The packets this releases are drained
        // below, which is why the loop's exit test comes last.
        vorbis_analysis_wrote(&dsp, count);
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                if (small) {
                    pager.Add(packet, timeOf, data);
                    continue;
                }
                ogg_stream_packetin(&stream, &packet);
                TakePages(&stream, options.interleave == OgvInterleave::PagePerPacket, timeOf, data);
            }
        }
        if (count <= 0) break;
    }
    pager.Emit(false, timeOf, data);
    TakePages(&stream, true, timeOf, data);
    ogg_stream_clear(&stream);
    // Cleared in reverse order of setup, since the block refers to dsp and dsp to info.
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}

void Append(const std::vector<StampedPage>& pages, std::vector<uint8_t>* out) {
    for (const StampedPage& page : pages) out->insert(out->end(), page.bytes.begin(), page.bytes.end());
}
}  // namespace

// Pages reach out only after both encoders succeed, so a failure leaves it empty.
bool WriteOgv(const OgvOptions& options, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    if (options.video && (options.pictureWidth <= 0 || options.pictureHeight <= 0 || options.fpsNumerator <= 0 ||
                          options.fpsDenominator <= 0 || options.frameCount < 0)) {
        *error = "bad picture size, frame rate or frame count";
        return false;
    }
    std::vector<StampedPage> videoBos, videoHeaders, videoData, audioBos, audioHeaders, audioData;
    if (options.video && !EncodeVideo(options, &videoBos, &videoHeaders, &videoData, error)) return false;
    if (options.audio && !EncodeAudio(options, &audioBos, &audioHeaders, &audioData, error)) return false;
    // Ogg requires the first pages of all streams to come before any other page.
    Append(videoBos, out);
    Append(audioBos, out);
    Append(videoHeaders, out);
    Append(audioHeaders, out);
    std::vector<StampedPage> merged(videoData.size() + audioData.size());
    // At equal times the video page goes first, because std::merge prefers the first range.
    std::merge(videoData.begin(), videoData.end(), audioData.begin(), audioData.end(), merged.begin(),
               [](const StampedPage& a, const StampedPage& b) { return a.time < b.time; });
    Append(merged, out);
    return true;
}

// Encoding comes before fopen, so refused options leave an existing file untouched.
bool WriteOgvFile(const OgvOptions& options, const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!WriteOgv(options, &bytes, error)) return false;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        *error = "cannot create " + path;
        return false;
    }
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that it runs even after a short write; buffered data may fail only
    // here.
    written = fclose(file) == 0 && written;
    if (!written) *error = "cannot write " + path;
    return written;
}

}  // namespace zb
