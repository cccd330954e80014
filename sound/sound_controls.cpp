// Volume, pan and play rate of a sound: set on every buffer a memory sound
// plays through, or on a stream sound's ring (shared with the sounds that
// share it), and read back from the first of them.
#include <algorithm>
#include <cmath>

#include "sound/sound_internal.h"
#include "sound/sound_system.h"
#include "zblib.h"

namespace zb {
using namespace dsound;

namespace {
constexpr int FULL_VOLUME = 255;

// The buffers the sound's settings go to; their count.
int BuffersOf(SoundRecord* sound, IDirectSoundBuffer** buffers) {
    if (sound->streamFlag) {
        buffers[0] = StreamRingBuffer(sound);
        return buffers[0] ? 1 : 0;
    }
    int count = 0;
    for (int i = 0; i < SOUND_MAX_BUFFERS; ++i)
        if (sound->buffers[i].buffer) buffers[count++] = sound->buffers[i].buffer;
    return count;
}

// Calls set(buffer) on each buffer of the sound: 0, or -1 for an invalid handle or a refusal.
template <typename Set>
int SetOnBuffers(int handle, Set set) {
    SoundRecord* sound = LookUpSound(handle);
    if (!sound) return -1;
    IDirectSoundBuffer* buffers[SOUND_MAX_BUFFERS];
    int count = BuffersOf(sound, buffers);
    if (count == 0) return -1;
    for (int i = 0; i < count; ++i)
        if (set(buffers[i]) != DS_OK) return -1;
    return 0;
}

// The first buffer of the sound, or null.
IDirectSoundBuffer* FirstBufferOf(int handle) {
    SoundRecord* sound = LookUpSound(handle);
    if (!sound) return nullptr;
    IDirectSoundBuffer* buffers[SOUND_MAX_BUFFERS];
    return BuffersOf(sound, buffers) ? buffers[0] : nullptr;
}
}  // namespace

int32_t AttenuationOfVolume(int volume) {
    volume = std::clamp(volume, 0, FULL_VOLUME);
    if (volume == 0) return DSBVOLUME_MIN;
    double hundredths = std::round(2000.0 * std::log10(static_cast<double>(volume) / FULL_VOLUME));
    return std::max(DSBVOLUME_MIN, static_cast<int32_t>(hundredths));
}

int VolumeOfAttenuation(int32_t attenuation) {
    attenuation = std::clamp(attenuation, DSBVOLUME_MIN, DSBVOLUME_MAX);
    if (attenuation == DSBVOLUME_MIN) return 0;
    return static_cast<int>(std::lround(FULL_VOLUME * std::pow(10.0, attenuation / 2000.0)));
}
}  // namespace zb

using namespace zb;

int SetSoundVolume(int sound, int volume) {
    int32_t attenuation = zb::AttenuationOfVolume(volume);
    return zb::SetOnBuffers(sound, [&](IDirectSoundBuffer* buffer) { return buffer->SetVolume(attenuation); });
}

int GetSoundVolume(int sound) {
    IDirectSoundBuffer* buffer = zb::FirstBufferOf(sound);
    int32_t attenuation = 0;
    if (!buffer || buffer->GetVolume(&attenuation) != DS_OK) return -1;
    return zb::VolumeOfAttenuation(attenuation);
}

int SetSoundPan(int sound, int pan) {
    // The far side is attenuated as the volume scale would have it; the near side keeps its level.
    pan = std::clamp(pan, -zb::FULL_VOLUME, zb::FULL_VOLUME);
    int32_t farSide = -zb::AttenuationOfVolume(zb::FULL_VOLUME - std::abs(pan));
    int32_t value = pan < 0 ? -farSide : farSide;
    return zb::SetOnBuffers(sound, [&](IDirectSoundBuffer* buffer) { return buffer->SetPan(value); });
}

int GetSoundPan(int sound) {
    IDirectSoundBuffer* buffer = zb::FirstBufferOf(sound);
    int32_t value = 0;
    if (!buffer || buffer->GetPan(&value) != DS_OK) return -1;
    int amount = zb::FULL_VOLUME - zb::VolumeOfAttenuation(-std::abs(value));
    return value < 0 ? -amount : amount;
}

int SetSoundFrequency(int sound, int frequency) {
    if (frequency != 0 &&
        (frequency < static_cast<int>(DSBFREQUENCY_MIN) || frequency > static_cast<int>(DSBFREQUENCY_MAX)))
        return -1;
    auto rate = static_cast<uint32_t>(frequency);
    return zb::SetOnBuffers(sound, [&](IDirectSoundBuffer* buffer) { return buffer->SetFrequency(rate); });
}

int GetSoundFrequency(int sound) {
    IDirectSoundBuffer* buffer = zb::FirstBufferOf(sound);
    uint32_t rate = 0;
    if (!buffer || buffer->GetFrequency(&rate) != DS_OK) return -1;
    return static_cast<int>(rate);
}

int SetSoundTime(int sound, int timeMs) {
    SoundRecord* record = LookUpSound(sound);
    if (!record || timeMs < 0 || record->format.nSamplesPerSec == 0 || record->format.nBlockAlign == 0) return -1;
    int64_t sample = static_cast<int64_t>(timeMs) * record->format.nSamplesPerSec / 1000;
    int length = GetSoundSampleCount(sound);
    if (sample > length) sample = length;
    if (record->streamFlag) return zb::SeekStreamSound(sound, record, static_cast<int>(sample));
    if (record->bufferCount < 1) return -1;
    // The buffer that played last: its cursor is the sound's time, and a play that continues starts there.
    uint32_t offset = static_cast<uint32_t>(sample * record->format.nBlockAlign);
    if (offset >= static_cast<uint32_t>(record->pcmSize) && record->pcmSize > 0)
        offset = static_cast<uint32_t>(record->pcmSize - record->format.nBlockAlign);
    return record->buffers[record->nextBuffer].buffer->SetCurrentPosition(offset) == DS_OK ? 0 : -1;
}
