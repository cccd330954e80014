// The default audio renderer: the movie's sound in a looping buffer of the
// audio device, written ahead of the play cursor. Under the null output's
// manual clock the cursor moves only when the test says, so the counts are exact
// to one mixer pass.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/media/media_backend.h"
#include "tests/media/media_test_support.h"

namespace zb {
using namespace dsound;
using namespace dshow;
using namespace codec;

namespace {

constexpr int kRate = 44100, kBlock = 4, kBufferBytes = kRate * kBlock / 2;  // half a second

WAVEFORMATEX StereoFormat() {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = kBlock;
    format.nAvgBytesPerSec = kRate * kBlock;
    return format;
}

class MediaSoundTest : public testing::Test {
protected:
    void SetUp() override { ResetAudioDeviceSettings(); }
    // The default sink, open in 44.1 kHz stereo on the null output that moves only when told to.
    static IMediaAudioSink* OpenSinkOnTheManualClock() {
        AudioDeviceSettings settings;
        GetAudioDeviceSettings(&settings);
        settings.manualClock = 1;
        SetAudioDeviceSettings(&settings);
        IMediaAudioSink* sink = CreateDefaultMediaAudioSink();
        if (sink && sink->Open(StereoFormat()) == S_OK) return sink;
        if (sink) sink->Release();
        return nullptr;
    }
    void TearDown() override {
        ResetAudioDeviceSettings();
        EXPECT_EQ(GetAudioLiveObjectCount(), 0) << "audio device objects left";
    }
};

TEST_F(MediaSoundTest, TheBufferTakesWhatFitsAndPlaysItAtTheDevicesPace) {
    Held<IMediaAudioSink> sink(OpenSinkOnTheManualClock());
    ASSERT_TRUE(sink.get());
    EXPECT_GT(GetAudioLiveObjectCount(), 0);
    AudioOutputInfo output;
    GetAudioOutputInfo(&output);
    ASSERT_GT(output.rate, 0);
    auto consumed = [&](int outputFrames) { return int64_t(outputFrames) * kRate / output.rate * kBlock; };
    const int pass = static_cast<int>(consumed(output.framesPerPass)) + kBlock;

    std::vector<uint8_t> second(kRate * kBlock, 0x11);
    int taken = sink->Write(second.data(), static_cast<int>(second.size()));
    EXPECT_EQ(taken, kBufferBytes - kBlock) << "a block short of the whole ring";
    EXPECT_EQ(taken % kBlock, 0);
    EXPECT_EQ(sink->Write(second.data(), 400), 0) << "full";
    EXPECT_EQ(sink->QueuedBytes(), taken);
    AdvanceNullAudioOutput(output.rate / 10);
    EXPECT_EQ(sink->QueuedBytes(), taken) << "nothing plays before Run";

    sink->Run();
    AdvanceNullAudioOutput(output.rate / 10);  // a tenth of a second
    int queued = sink->QueuedBytes();
    EXPECT_NEAR(queued, taken - consumed(output.rate / 10), pass);
    EXPECT_NEAR(sink->Write(second.data(), static_cast<int>(second.size())), taken - queued, kBlock);

    sink->Pause();
    queued = sink->QueuedBytes();
    AdvanceNullAudioOutput(output.rate / 10);
    EXPECT_EQ(sink->QueuedBytes(), queued) << "a paused buffer keeps what it holds";

    sink->Flush();
    EXPECT_EQ(sink->QueuedBytes(), 0);
    EXPECT_EQ(sink->Write(second.data(), 4000), 4000);
}

// Run dry: the ring plays silence, and writing picks up at the device's write cursor.
TEST_F(MediaSoundTest, ABufferThatRanDryTakesSoundAgain) {
    Held<IMediaAudioSink> sink(OpenSinkOnTheManualClock());
    ASSERT_TRUE(sink.get());
    AudioOutputInfo output;
    GetAudioOutputInfo(&output);
    std::vector<uint8_t> tenth(kRate * kBlock / 10, 0x22);
    ASSERT_EQ(sink->Write(tenth.data(), static_cast<int>(tenth.size())), static_cast<int>(tenth.size()));
    sink->Run();
    AdvanceNullAudioOutput(output.rate * 2);  // two seconds: four times round the ring
    int queued = sink->QueuedBytes();
    EXPECT_GE(queued, 0);
    EXPECT_LT(queued, kBufferBytes / 4) << "only the device's own lead is counted";
    EXPECT_EQ(sink->Write(tenth.data(), static_cast<int>(tenth.size())), static_cast<int>(tenth.size()));
}

TEST_F(MediaSoundTest, AGraphWithoutItsOwnSinkPlaysTheSoundOnTheDevice) {
    {
        TestGraph test({.renderer = false});
        ASSERT_EQ(test.Render("tone_aac.m4a"), S_OK);
        EXPECT_GT(GetAudioLiveObjectCount(), 0) << "the sound has a buffer on the device";
        EXPECT_EQ(test.audio->put_Volume(-600), S_OK);
        ASSERT_EQ(test.control->Run(), S_OK);
        EXPECT_EQ(test.WaitForEnd(2000), VFW_E_TIMEOUT) << "three seconds of sound last";
        // Generous: under a sanitizer on a loaded machine the decoding can fall behind the real rate.
        EXPECT_EQ(test.WaitForEnd(15000), S_OK);
    }
    EXPECT_EQ(GetAudioLiveObjectCount(), 0) << "the graph's last release ends its sound";
}

// A device that cannot be had leaves the movie without sound; its pictures still play.
TEST_F(MediaSoundTest, WithoutADeviceThePicturesPlayAlone) {
    AudioDeviceSettings settings;
    GetAudioDeviceSettings(&settings);
    settings.refuseInitialize = 1;
    SetAudioDeviceSettings(&settings);
    TestGraph test;
    EXPECT_EQ(test.Render("bars_h264_aac.mp4"), VFW_S_PARTIAL_RENDER);
    EXPECT_EQ(test.renderer->width, 70);
}

}  // namespace

}  // namespace zb
