// The sound table: 4,096 slots with check ids and a high-water mark, the
// handle check every sound function starts with, and deletion.
#include "core/log.h"
#include "core/memory.h"
#include "sound/sound_internal.h"
#include "zblib.h"

namespace zb {
using namespace dsound;
using namespace codec;

SoundRecord* FindSound(int handle) {
    if (!g_sound.device || handle < 0) return nullptr;
    if (((handle >> 27) & 0xF) != SOUND_HANDLE_TYPE) return nullptr;
    int slot = SoundSlot(handle);
    if (slot >= SOUND_TABLE_SIZE) return nullptr;
    SoundRecord* record = g_sound.table[slot];
    if (!record || (record->checkId << 16) != (handle & 0x07FF0000)) return nullptr;
    return record;
}

}  // namespace zb

using namespace zb;

int AddSoundData() {
    if (!g_sound.device) return -1;
    if (g_sound.liveCount >= SOUND_TABLE_SIZE) return WriteLog("サウンドの数が許容量を越えました\n");
    int slot = g_sound.highWater;
    if (slot >= SOUND_TABLE_SIZE) {
        slot = 0;
        while (g_sound.table[slot]) ++slot;
    }
    auto* record = static_cast<SoundRecord*>(ZB_ALLOC_ZEROED(sizeof(SoundRecord)));
    if (!record) return WriteLog("メモリ領域の確保に失敗しました in AddSoundData");
    record->checkId = g_sound.checkCounter;
    g_sound.checkCounter = (g_sound.checkCounter + 1) & 2047;
    record->stream.bufferOwner = -1;
    record->stream.currentUser = -1;
    record->stream.listPrevious = record->stream.listNext = -1;
    g_sound.table[slot] = record;
    ++g_sound.liveCount;
    if (g_sound.highWater < slot + 1) g_sound.highWater = slot + 1;
    if (g_sound.highWater < g_sound.liveCount) g_sound.highWater = g_sound.liveCount;
    return (SOUND_HANDLE_TYPE << 27) | (record->checkId << 16) | slot;
}

namespace zb {

void FreeSoundSlot(int handle) {
    int slot = SoundSlot(handle);
    FreeMemory(g_sound.table[slot]);
    g_sound.table[slot] = nullptr;
    --g_sound.liveCount;
    if (slot == g_sound.highWater - 1) {
        int highest = slot - 1;
        while (highest >= 0 && !g_sound.table[highest]) --highest;
        g_sound.highWater = highest + 1;
    }
}

}  // namespace zb

int DeleteSound(int sound) {
    SoundRecord* record = FindSound(sound);
    if (!record) return -1;
    StopSoundByHandle(sound);
    if (record->streamFlag) {
        if (ReleaseStreamSound(sound, record)) return 0;  // others still play through its ring
    } else {
        for (int i = 0; i < SOUND_MAX_BUFFERS; ++i) {
            if (record->buffers[i].buffer) record->buffers[i].buffer->Release();
            record->buffers[i] = SoundBufferSlot{};
        }
        if (record->pcmData) FreeMemory(record->pcmData);
        record->pcmData = nullptr;
    }
    FreeSoundSlot(sound);
    return 0;
}

int DeleteAllSounds() {
    if (!g_sound.device) return -1;
    for (int slot = 0; slot < SOUND_TABLE_SIZE; ++slot) {
        SoundRecord* record = g_sound.table[slot];
        if (record) DeleteSound((SOUND_HANDLE_TYPE << 27) | (record->checkId << 16) | slot);
    }
    // A sound marked for deletion while others shared its ring goes once they have gone.
    for (int slot = 0; slot < SOUND_TABLE_SIZE; ++slot) {
        SoundRecord* record = g_sound.table[slot];
        if (record) DeleteSound((SOUND_HANDLE_TYPE << 27) | (record->checkId << 16) | slot);
    }
    return 0;
}
