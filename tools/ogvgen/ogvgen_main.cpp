// ogvgen: writes an Ogg Theora movie that shows its own frame numbers and time.
//
//   ogvgen [options] OUT.ogv
//     --size WxH          picture size (default 640x352)
//     --offset X,Y        picture offset inside the coded frame (default 0,0)
//     --fps N[/D]         frame rate (default 30)
//     --frames N          number of frames (default 600: 20 seconds at 30 fps)
//     --chroma 420|422|444
//     --keyint N          at most N frames between key frames (default 64)
//     --quality Q         Theora quality 0..63 (default 40)
//     --interleave time|page|audio-ahead|small-pages
//     --audio-ms N        length of the audio track (default: as long as the picture)
//     --no-audio, --no-video
//
// Without options it makes the test program's "op.ogv": 640x352, 30 fps, 4:2:0, 20 seconds,
// a steady tone with a click at every second.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/ogvgen/ogv_writer.h"

namespace zb {

namespace {
int Usage() {
    fprintf(stderr,
            "usage: ogvgen [--size WxH] [--offset X,Y] [--fps N[/D]] [--frames N] [--chroma 420|422|444]\n"
            "              [--keyint N] [--quality Q] [--interleave time|page|audio-ahead|small-pages]\n"
            "              [--audio-ms N] [--no-audio] [--no-video] OUT.ogv\n");
    return 2;
}
}  // namespace

}  // namespace zb

using namespace zb;

int main(int argc, char** argv) {
    OgvOptions options;
    const char* out = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (option == "--no-audio") {
            options.audio = false;
            continue;
        }
        if (option == "--no-video") {
            options.video = false;
            continue;
        }
        if (option.rfind("--", 0) != 0) {
            if (out) return Usage();
            out = argv[i];
            continue;
        }
        if (!value) return Usage();
        i++;
        if (option == "--size") {
            ok = sscanf(value, "%dx%d", &options.pictureWidth, &options.pictureHeight) == 2;
        } else if (option == "--offset") {
            ok = sscanf(value, "%d,%d", &options.pictureX, &options.pictureY) == 2;
        } else if (option == "--fps") {
            options.fpsDenominator = 1;
            ok = sscanf(value, "%d/%d", &options.fpsNumerator, &options.fpsDenominator) >= 1;
        } else if (option == "--frames") {
            options.frameCount = atoi(value);
        } else if (option == "--chroma") {
            options.chroma = atoi(value);
            ok = options.chroma == 420 || options.chroma == 422 || options.chroma == 444;
        } else if (option == "--keyint") {
            options.keyframeInterval = atoi(value);
            ok = options.keyframeInterval > 0;
        } else if (option == "--audio-ms") {
            options.audioMilliseconds = atoi(value);
            ok = options.audioMilliseconds >= 0;
        } else if (option == "--quality") {
            options.quality = atoi(value);
        } else if (option == "--interleave") {
            std::string mode = value;
            if (mode == "time")
                options.interleave = OgvInterleave::ByTime;
            else if (mode == "page")
                options.interleave = OgvInterleave::PagePerPacket;
            else if (mode == "audio-ahead")
                options.interleave = OgvInterleave::AudioAhead;
            else if (mode == "small-pages")
                options.interleave = OgvInterleave::SmallPages;
            else
                ok = false;
        } else {
            ok = false;
        }
        if (!ok) return Usage();
    }
    if (!out) return Usage();
    std::string error;
    if (!WriteOgvFile(options, out, &error)) {
        fprintf(stderr, "ogvgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
