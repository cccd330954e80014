// Shared by the sound tests: a windowed headless start without graphics, the
// null audio output under the manual clock (the test moves every cursor), and
// files written into the test's folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/system_state.h"
#include "platform/audio/audio_device.h"
#include "tests/sound/sound_fixtures.h"
#include "tests/support/test_support.h"
#include "zblib.h"

namespace zb {
using dsound::AdvanceNullAudioOutput;
using dsound::AudioDeviceSettings;
using dsound::GetAudioDeviceSettings;
using dsound::GetAudioLiveObjectCount;
using dsound::ResetAudioDeviceSettings;
using dsound::SetAudioDeviceSettings;

inline void WriteTestFile(const std::string& name, const SoundBytes& bytes) {
    FILE* file = fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr) << name;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

inline SoundBytes ReadSoundFile(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    return SoundBytes(bytes.begin(), bytes.end());
}

// Changes the audio device's test settings (before the start, or for the devices made afterwards).
template <typename Change>
void ChangeAudioDeviceSettings(Change change) {
    AudioDeviceSettings settings;
    GetAudioDeviceSettings(&settings);
    change(&settings);
    SetAudioDeviceSettings(&settings);
}

class SoundLibraryTest : public ::testing::Test {
protected:
    CoreSettings savedSettings_{};

    // Before the start: tests change the device's settings here.
    virtual void ConfigureDevice(AudioDeviceSettings* settings) { settings->manualClock = 1; }

    void SetUp() override {
        savedSettings_ = g_system.settings;
        ChangeAudioDeviceSettings([this](AudioDeviceSettings* settings) { ConfigureDevice(settings); });
        ChangeWindowMode(1);
        SetNoGraphics(1);
        ASSERT_EQ(InitializeLibrary(), 0);
    }
    void TearDown() override {
        TerminateLibrary();
        g_system.settings = savedSettings_;
        ResetAudioDeviceSettings();
        EXPECT_EQ(GetAudioLiveObjectCount(), 0);
    }
    // Moves the output (and every playing buffer) by this many seconds of 44.1 kHz.
    static void PlayFor(double seconds) { AdvanceNullAudioOutput(static_cast<int>(seconds * 44100 + 0.5)); }
};

}  // namespace zb
