// The sound table: 4,096 slots with check ids and a high-water mark, the
// handle check every sound function starts with, and deletion.
#include "core/log.h"
#include "core/memory.h"
#include "sound/sound_internal.h"
#include "zblib.h"

namespace zb {
using namespace dsound;
using namespace codec;

SoundRecord* LookUpSound(int handle) {
    if (!g_sound.device) return nullptr;
    return g_sound.handles.LookUp(handle);
}

}  // namespace zb

using namespace zb;

int AddSoundData() {
    if (!g_sound.device) return -1;
    int slot = g_sound.handles.NextFreeSlot();
    if (slot < 0) return WriteLog("サウンドの数が許容量を越えました\n");
    auto* record = static_cast<SoundRecord*>(ZB_ALLOC_ZEROED(sizeof(SoundRecord)));
    if (!record) return WriteLog("メモリ領域の確保に失敗しました in AddSoundData");
    record->checkNumber = g_sound.handles.TakeCheckNumber();
    record->stream.bufferOwner = -1;
    record->stream.currentUser = -1;
    record->stream.listPrevious = record->stream.listNext = -1;
    g_sound.handles.Place(slot, record);
    return g_sound.handles.HandleOfSlot(slot);
}

namespace zb {

void FreeSoundSlot(int handle) {
    int slot = SoundSlot(handle);
    FreeMemory(g_sound.handles.records[slot]);
    g_sound.handles.Remove(slot);
}

}  // namespace zb

int DeleteSound(int sound) {
    SoundRecord* record = LookUpSound(sound);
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
        SoundRecord* record = g_sound.handles.records[slot];
        if (record) DeleteSound(g_sound.handles.HandleOfSlot(slot));
    }
    // A sound marked for deletion while others shared its ring goes once they have gone.
    for (int slot = 0; slot < SOUND_TABLE_SIZE; ++slot) {
        SoundRecord* record = g_sound.handles.records[slot];
        if (record) DeleteSound(g_sound.handles.HandleOfSlot(slot));
    }
    return 0;
}
