// The zbsound tool: what info reports for each reader, the WAV towav writes
// (the converter's own PCM), refusals with exit status 1, and play.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/sound/converter_test_support.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/test_support.h"

namespace zb {
using namespace win32;
using namespace dsound;
using namespace codec;

namespace {
// The output holds standard error as well as standard output, so a refusal's text is found
// whichever stream the tool writes it to.
ToolRun RunTool(const std::string& arguments) { return RunToolCommand(ZBSOUND_PATH, arguments); }

std::string SoundFile(const char* name) { return std::string(SOUND_FILES_DIR) + "/" + name; }
}  // namespace

TEST(Zbsound, InfoNamesTheReaderAndTheFormat) {
    struct Case {
        const char* file;
        const char* reader;
        const char* rest;
    };
    // Each rest is searched for as one unbroken piece, so its lines must follow one another with
    // exactly this spacing. The lengths drop the fraction: 100000 samples at 44100 Hz last 2267.57
    // ms, reported as 2267.
    const Case cases[] = {
        {"tone.wav", "PCM WAV", "rate:     44100 Hz\nchannels: 2\nsamples:  88200\nlength:   2000 ms\n"},
        {"ms22.wav", "compressed WAV (Microsoft ADPCM)", "rate:     22050 Hz\nchannels: 1\n"},
        {"ulaw.wav", "compressed WAV (mu-law)", "samples:  88200\n"},
        {"v100000.ogg", "Ogg Vorbis", "samples:  100000\nlength:   2267 ms\n"},
        {"mono22.mp3", "MP3 (MPEG Layer III)", "rate:     22050 Hz\nchannels: 1\nsamples:  44100\n"},
        {"mp3.wav", "compressed WAV (MPEG Layer III)", "rate:     44100 Hz\nchannels: 2\n"},
    };
    for (const Case& c : cases) {
        ToolRun run = RunTool("info " + SoundFile(c.file));
        EXPECT_EQ(run.status, 0) << c.file;
        // The label in front and the line end behind pin the whole name, so a longer name that
        // merely contains this one does not match.
        EXPECT_NE(run.output.find(std::string("reader:   ") + c.reader + "\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.rest), std::string::npos) << run.output;
    }
}

TEST(Zbsound, TowavWritesTheConvertersPcm) {
    // The relative out.wav lands in the test's own folder, while the source is named by its full
    // path.
    ToolRun run = RunTool("towav " + SoundFile("ima22.wav") + " out.wav");
    ASSERT_EQ(run.status, 0) << run.output;
    OpenedConverter written(ReadSoundFile("out.wav"));
    OpenedConverter original(ReadSoundFile(SoundFile("ima22.wav")));
    ASSERT_EQ(written.result, 0);
    EXPECT_EQ(written.converter.method, SOUND_METHOD_PCM);
    EXPECT_EQ(written.converter.pcmFormat.nSamplesPerSec, 22050u);
    // Both sides go through the library's converter, one reading plain PCM and the other decoding
    // the compressed source, so equal samples mean that towav lost and added nothing.
    EXPECT_EQ(written.WholeSamples(), original.WholeSamples());
}

namespace {
// Sign changes of one channel of interleaved samples: twice the frequency of a tone, per second.
int ZeroCrossings(const std::vector<int16_t>& samples, int channels, int channel) {
    int crossings = 0;
    // Starts at the channel's second sample and compares each with the one a frame earlier: for
    // channel 2 of 6, index 8 against index 2. Zero counts as positive, and fewer than two frames
    // give 0.
    for (size_t i = static_cast<size_t>(channels + channel); i < samples.size(); i += static_cast<size_t>(channels))
        crossings += (samples[i - static_cast<size_t>(channels)] < 0) != (samples[i] < 0);
    return crossings;
}
}  // namespace

// six.ogg has a tone of its own on each channel (one second); the WAV must carry them in WAV's order.
TEST(Zbsound, TowavWritesSixChannelVorbisInWavOrder) {
    ToolRun run = RunTool("towav " + SoundFile("six.ogg") + " six.wav");
    ASSERT_EQ(run.status, 0) << run.output;
    OpenedConverter written(ReadSoundFile("six.wav"));
    ASSERT_EQ(written.result, 0);
    // The count below steps six samples at a time, so it means nothing with another channel count.
    ASSERT_EQ(written.converter.pcmFormat.nChannels, 6);
    std::vector<int16_t> samples = written.WholeSamples();
    const char* names[6] = {"front left", "front right", "centre", "LFE", "back left", "back right"};
    const int hertz[6] = {300, 400, 500, 50, 600, 700};
    for (int channel = 0; channel < 6; ++channel) {
        int crossings = ZeroCrossings(samples, 6, channel);
        // Two crossings per cycle: 300 Hz for one second gives about 600. The tones are at least
        // 100 Hz, or 200 crossings, apart, so a tolerance of 20 cannot hide swapped channels.
        EXPECT_NEAR(crossings, 2 * hertz[channel], 20) << names[channel];
    }
}

TEST(Zbsound, RefusedFilesSayWhyAndExitWithOne) {
    // The chunk list has a LIST and a data chunk but none that gives the format.
    WriteTestFile("broken.wav", MakeRiffWave({{"LIST", {1, 2}}, {"data", {0, 0}}}));
    WriteTestFile("text.txt", SoundBytes{'h', 'e', 'l', 'l', 'o'});
    ToolRun wav = RunTool("info broken.wav");
    EXPECT_EQ(wav.status, 1);
    EXPECT_NE(wav.output.find("refused: a WAV file"), std::string::npos) << wav.output;
    ToolRun text = RunTool("towav text.txt out.wav");
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.output.find("refused: not a WAV, Ogg Vorbis or MP3 file"), std::string::npos) << text.output;
    ToolRun mpeg25 = RunTool("info " + SoundFile("mpeg25.mp3"));
    EXPECT_EQ(mpeg25.status, 1);
    EXPECT_NE(mpeg25.output.find("refused: MPEG-2.5 audio"), std::string::npos) << mpeg25.output;
    EXPECT_EQ(RunTool("info missing.ogg").status, 1);
    // An unknown command has a status of its own, 2, apart from the 1 of a refused or absent file.
    EXPECT_EQ(RunTool("frobnicate x").status, 2);
}

TEST(Zbsound, PlayPlaysToTheEnd) {
    // 6615 samples at 22050 Hz last exactly 300 ms, the length expected below.
    WriteTestFile("short.wav", MakePcmWav(1, 22050, 16, SineSamples(1, 22050, 6615, 500, 8000)));
    ToolRun run = RunTool("play short.wav");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("playing short.wav: 300 ms on null"), std::string::npos) << run.output;
}

}  // namespace zb
