// The default audio renderer: the movie's sound on the audio device
// (platform/audio), as a looping DirectSound buffer of half a second that the
// graph's streaming thread keeps written ahead of the play cursor.
//
// Bytes written and bytes played are counted from the cursor's movement; what
// has been played is overwritten with silence at once, so a buffer that runs
// dry plays silence rather than the last half second again, and the count of
// written bytes then starts over at the write cursor.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/audio/audio_device.h"
#include "platform/media/media_backend.h"

namespace zb::dshow {
using namespace dsound;
using namespace codec;

namespace {

constexpr uint32_t kBufferMilliseconds = 500;

class DirectSoundSink final : public IMediaAudioSink {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == IID_IBaseFilter)) return E_NOINTERFACE;
        *object = static_cast<IBaseFilter*>(this);
        AddRef();
        return S_OK;
    }
    uint32_t AddRef() override { return ++m_references; }
    uint32_t Release() override {
        uint32_t left = --m_references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT Open(const WAVEFORMATEX& format) override;
    int Write(const uint8_t* data, int bytes) override;
    int QueuedBytes() override;
    void Run() override;
    void Pause() override;
    void Flush() override;
    void SetVolume(int32_t volume, int32_t balance) override;
    void EndOfStream() override {}

private:
    ~DirectSoundSink() override {
        if (m_buffer) m_buffer->Release();
        if (m_device) m_device->Release();
    }
    void TrackPlayCursorLocked();
    void SilenceLocked(uint32_t offset, uint32_t bytes);
    void PublishLocked();

    std::atomic<uint32_t> m_references{1};
    std::mutex m_lock;
    IDirectSound* m_device = nullptr;
    IDirectSoundBuffer* m_buffer = nullptr;
    uint32_t m_size = 0, m_block = 0;
    uint32_t m_writeOffset = 0, m_lastPlay = 0;
    int64_t m_written = 0, m_played = 0;
    bool m_playing = false;
};

HRESULT DirectSoundSink::Open(const WAVEFORMATEX& format) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_buffer || format.wFormatTag != WAVE_FORMAT_PCM || format.nBlockAlign == 0) return E_FAIL;
    if (FAILED(CreateDirectSoundObject(&m_device)) || FAILED(m_device->Initialize(nullptr)) ||
        FAILED(m_device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY)))
        return E_FAIL;
    m_block = format.nBlockAlign;
    m_size = format.nAvgBytesPerSec * kBufferMilliseconds / 1000 / m_block * m_block;
    DSBUFFERDESC description = {
        sizeof(DSBUFFERDESC), DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GLOBALFOCUS,
        m_size, 0, &format};
    if (m_size == 0 || FAILED(m_device->CreateSoundBuffer(&description, &m_buffer, nullptr))) {
        m_buffer = nullptr;
        return E_FAIL;
    }
    SilenceLocked(0, m_size);
    return S_OK;
}

void DirectSoundSink::SilenceLocked(uint32_t offset, uint32_t bytes) {
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    if (bytes == 0 || FAILED(m_buffer->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, 0))) return;
    std::memset(first, 0, firstBytes);
    if (second) std::memset(second, 0, secondBytes);
    m_buffer->Unlock(first, firstBytes, second, secondBytes);
    PublishLocked();
}

void DirectSoundSink::PublishLocked() {
    // Unlock leaves the buffer's memory unguarded, as a sound card's is; any call that takes the
    // device's lock after the copy orders the copy before the mixer's next pass.
    uint32_t status = 0;
    m_buffer->GetStatus(&status);
}

void DirectSoundSink::TrackPlayCursorLocked() {
    if (!m_playing) return;
    uint32_t play = 0, write = 0;
    if (FAILED(m_buffer->GetCurrentPosition(&play, &write))) return;
    uint32_t moved = (play + m_size - m_lastPlay) % m_size;
    SilenceLocked(m_lastPlay, moved);
    m_lastPlay = play;
    m_played += moved;
    // Run dry (silence played) or nearly: writing starts again at the write cursor, the first byte that is
    // safe to write.
    // A pass clear of the write cursor, so the mixer's next pass never reaches bytes still being copied.
    uint32_t margin = std::min<uint32_t>(1024 * m_block, m_size / 4);
    margin -= margin % m_block;
    uint32_t ahead = (write + m_size - play) % m_size + margin;
    if (m_written - m_played < ahead) {
        m_written = m_played + ahead;
        m_writeOffset = (write + margin) % m_size;
    }
}

int DirectSoundSink::Write(const uint8_t* data, int bytes) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_buffer || bytes <= 0) return 0;
    TrackPlayCursorLocked();
    int64_t free = int64_t(m_size) - (m_written - m_played) - m_block;  // a block short of full: a full ring
                                                                        // would look empty to the cursor
    uint32_t count = static_cast<uint32_t>(std::clamp<int64_t>(std::min<int64_t>(bytes, free), 0, m_size));
    count -= count % m_block;
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    if (count == 0 || FAILED(m_buffer->Lock(m_writeOffset, count, &first, &firstBytes, &second, &secondBytes, 0)))
        return 0;
    std::memcpy(first, data, firstBytes);
    if (second) std::memcpy(second, data + firstBytes, secondBytes);
    m_buffer->Unlock(first, firstBytes, second, secondBytes);
    PublishLocked();
    m_writeOffset = (m_writeOffset + count) % m_size;
    m_written += count;
    return static_cast<int>(count);
}

int DirectSoundSink::QueuedBytes() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_buffer) return 0;
    TrackPlayCursorLocked();
    return static_cast<int>(m_written - m_played);
}

void DirectSoundSink::Run() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_buffer || m_playing) return;
    uint32_t write = 0;
    m_buffer->GetCurrentPosition(&m_lastPlay, &write);
    if (SUCCEEDED(m_buffer->Play(0, 0, DSBPLAY_LOOPING))) m_playing = true;
}

void DirectSoundSink::Pause() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_buffer || !m_playing) return;
    TrackPlayCursorLocked();
    m_buffer->Stop();
    m_playing = false;
}

void DirectSoundSink::Flush() {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_buffer) return;
    bool playing = m_playing;
    m_buffer->Stop();
    SilenceLocked(0, m_size);
    m_buffer->SetCurrentPosition(0);
    m_writeOffset = m_lastPlay = 0;
    m_written = m_played = 0;
    m_playing = playing && SUCCEEDED(m_buffer->Play(0, 0, DSBPLAY_LOOPING));
}

void DirectSoundSink::SetVolume(int32_t volume, int32_t balance) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_buffer) return;
    m_buffer->SetVolume(std::clamp(volume, DSBVOLUME_MIN, DSBVOLUME_MAX));
    m_buffer->SetPan(std::clamp(balance, DSBPAN_LEFT, DSBPAN_RIGHT));
}

}  // namespace

IMediaAudioSink* CreateDefaultMediaAudioSink() { return new (std::nothrow) DirectSoundSink(); }

}  // namespace zb::dshow
