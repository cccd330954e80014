// Writes the sound fuzzers' seeds into the folder named on the command line:
// WAV files of every reader and decoder (PCM 8 and 16 bits, 16- and 18-byte
// formats, extra and odd chunks, IMA and Microsoft ADPCM, A-law, µ-law,
// 24-bit and floating-point PCM),
// MPEG headers with an ID3v2 tag, and codec inputs for the decoder fuzzer,
// made by the sound tests' fixture writers (no binary is ever checked in).
#include <cstdio>
#include <string>
#include <vector>

#include "tests/sound/sound_fixtures.h"

namespace zb {

namespace {
void Write(const std::string& folder, const std::string& name, const SoundBytes& bytes) {
    FILE* file = fopen((folder + "/" + name).c_str(), "wb");
    if (!file) return;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// The decoder fuzzer's input: a format record (18 + cbSize bytes) then the data.
SoundBytes CodecInput(const SoundBytes& wav) {
    // The fixtures' WAV files have the "fmt " chunk at 12: its size at 16, its data from 20.
    uint32_t size = wav[16] | wav[17] << 8;
    SoundBytes input(wav.begin() + 20, wav.begin() + 20 + size);
    size_t data = 20 + size + (size & 1);
    while (data + 8 <= wav.size() && std::string(wav.begin() + data, wav.begin() + data + 4) != "data")
        data += 8 + (wav[data + 4] | wav[data + 5] << 8);
    if (data + 8 <= wav.size()) input.insert(input.end(), wav.begin() + data + 8, wav.end());
    return input;
}
}  // namespace

}  // namespace zb

using namespace zb;

int main(int argc, char** argv) {
    if (argc < 3) return 1;
    std::string wavFolder = argv[1], codecFolder = argv[2];
    std::vector<int16_t> mono = SineSamples(1, 8000, 600, 440, 9000);
    std::vector<int16_t> stereo = SineSamples(2, 11025, 500, 300, 12000);
    std::vector<std::pair<std::string, SoundBytes>> wavs = {
        {"pcm16.wav", MakePcmWav(2, 11025, 16, stereo)},
        {"pcm8.wav", MakePcmWav(1, 8000, 8, mono, false)},
        {"ima_mono.wav", MakeImaAdpcmWav(mono, 1, 8000, 256)},
        {"ima_stereo.wav", MakeImaAdpcmWav(stereo, 2, 11025, 512)},
        {"ms_mono.wav", MakeMsAdpcmWav(mono, 1, 8000, 128)},
        {"ms_stereo.wav", MakeMsAdpcmWav(stereo, 2, 11025, 256)},
        {"alaw.wav", MakeG711Wav(mono, 1, 8000, true)},
        {"mulaw.wav", MakeG711Wav(stereo, 2, 11025, false)},
    };
    SoundBytes format = MakeFormatRecord(1, 1, 8000, 16000, 2, 16, false);
    wavs.push_back(
        {"chunks.wav",
         MakeRiffWave({{"fmt ", format}, {"LIST", {'a', 'b', 'c'}}, {"junk", {}}, {"data", SamplesAsBytes(mono)}})});
    SoundBytes deepFormat = MakeFormatRecord(1, 2, 11025, 11025 * 6, 6, 24, false);
    wavs.push_back({"deep24.wav", MakeRiffWave({{"fmt ", deepFormat}, {"data", SoundBytes(600, 0x40)}})});
    SoundBytes floatFormat = MakeFormatRecord(3, 1, 8000, 32000, 4, 32, true);
    wavs.push_back({"float.wav", MakeRiffWave({{"fmt ", floatFormat}, {"data", SoundBytes(400, 0x3F)}})});
    for (const auto& [name, bytes] : wavs) Write(wavFolder, name, bytes);
    for (const auto& [name, bytes] : wavs)
        if (name != "chunks.wav" && name.rfind("pcm", 0) != 0) Write(codecFolder, name + ".codec", CodecInput(bytes));
    // MPEG frames behind an ID3v2 tag: headers of each layer and version, bodies of zeros.
    SoundBytes mpeg = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 4, 1, 2, 3, 4};
    for (int version : {1, 2})
        for (int layer : {1, 2, 3}) {
            SoundBytes header = MpegFrameHeader(version, layer, 9, 0, 0, layer == 2);
            mpeg.insert(mpeg.end(), header.begin(), header.end());
            mpeg.insert(mpeg.end(), 400, 0);
        }
    Write(wavFolder, "frames.mp3", mpeg);
    return 0;
}
