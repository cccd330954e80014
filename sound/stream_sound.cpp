// Stream sounds: up to three pieces of data played one after another through
// one looping device buffer used as a six-second ring, refilled from the
// message pump (no thread, no timer). The same arithmetic gives the play time
// that a movie uses as its clock.
//
// Quantities: B bytes per second of the sound's format, A its block align;
// the ring is 6 B, the first fill 4 B, the refill target 3 seconds ahead in
// 1/128-second units, the refill step B / 8, the gap 2 seconds (a cursor in
// the gap means more than 4 seconds are already waiting).
#include <cstring>

#include "core/error_text.h"
#include "core/log.h"
#include "core/main_window.h"
#include "core/memory.h"
#include "platform/os/os.h"
#include "sound/sound_internal.h"
#include "sound/sound_system.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace dsound;
using namespace codec;

namespace {

// AddSreamSound turns data into an entry with its own PCM converter; the first entry fixes the
// format and creates or borrows the ring. PlayStreamSound claims the ring, lets PrepareStreamSound
// make the first fill and starts the buffer, after which RefillAllStreamSounds keeps data ahead of
// the cursor. Sounds sharing a ring rely on two handles in its holder: currentUser may operate it,
// ringContent tells whose data it holds. Seeking, or playing after another sound used the ring,
// refills it from a recomputed entry position.
int BytesPerSecond(const SoundRecord* sound) { return static_cast<int>(sound->format.nAvgBytesPerSec); }
// A zero block align counts as 1, because the byte and sample conversions below divide by it.
int BlockAlign(const SoundRecord* sound) { return sound->format.nBlockAlign ? sound->format.nBlockAlign : 1; }
// Rounds down, so a write never splits a sample across channels or bytes: 22050 bytes at block
// align 4 become 22048.
int RoundToSamples(const SoundRecord* sound, int bytes) { return bytes / BlockAlign(sound) * BlockAlign(sound); }

// Bytes from a forward to b round the ring.
int ForwardDistance(int a, int b, int ringSize) {
    // The remainder keeps the sign of b - a, hence the correction: from 900 to 100 in a ring of
    // 1000 gives -800, then 200. Equal offsets give 0, so a full lap cannot be told from no
    // movement.
    int distance = (b - a) % ringSize;
    return distance < 0 ? distance + ringSize : distance;
}

// The record holding the ring: the owner's when shared.
SoundRecord* RingHolder(SoundRecord* sound) {
    // A bufferOwner of -1 means the sound has its own ring. If the owner's handle no longer
    // resolves, the sound itself is returned, and its buffer slot was cleared in SetUpRing.
    if (sound->stream.bufferOwner == -1) return sound;
    SoundRecord* owner = LookUpSound(sound->stream.bufferOwner);
    return owner ? owner : sound;
}

// True when this sound may operate the ring. A free ring is claimed as a side effect, even when
// the caller is merely asking whether the sound plays; a ring in use by another sound is left
// alone.
bool ClaimWithoutTaking(int handle, SoundRecord* sound) {
    SoundRecord* holder = RingHolder(sound);
    if (holder->stream.currentUser == -1) holder->stream.currentUser = handle;
    return holder->stream.currentUser == handle;
}

// Stops whichever other sound uses the ring before taking it. The new handle is written last,
// since StopStreamSound can set currentUser back to -1.
void ClaimWithTaking(int handle, SoundRecord* sound) {
    SoundRecord* holder = RingHolder(sound);
    int user = holder->stream.currentUser;
    if (user != -1 && user != handle) StopSoundByHandle(user);
    holder->stream.currentUser = handle;
}

// The ring holds this sound's data and its cursor runs for it: a sound that shares its ring moves its
// position only while this is so.
bool HoldsRingContent(int handle, SoundRecord* sound) { return RingHolder(sound)->stream.ringContent == handle; }

// Tells whether the ring runs, for whichever sound; callers check the claim first to know that it
// runs for this one.
bool RingPlaying(SoundRecord* sound) { return IsBufferPlaying(StreamRingBuffer(sound)); }

// Offset of the play cursor in the ring, or 0 when there is no buffer.
int PlayCursor(SoundRecord* sound) {
    IDirectSoundBuffer* ring = StreamRingBuffer(sound);
    uint32_t cursor = 0;
    if (ring) ring->GetCurrentPosition(&cursor, nullptr);
    return static_cast<int>(cursor);
}

// Adds the distance the cursor moved since the last call to playedBytes. It has to run at least
// once per lap of the ring, because whole laps are lost in ForwardDistance.
void UpdatePlayPosition(int handle, SoundRecord* sound) {
    StreamState& stream = sound->stream;
    if (!stream.prepared || !HoldsRingContent(handle, sound)) return;
    int cursor = PlayCursor(sound);
    int previous = stream.previousCursor;
    if (cursor == previous) return;
    int loop = stream.loopRingOffset;
    // Tests whether the cursor passed the loop point, with or without a wrap. In a ring of 1000,
    // going from 900 to 100 passes a loop point at 950 or at 50, but not one at 500.
    bool crossed = cursor > previous ? (previous < loop && loop <= cursor) : (loop > previous || loop <= cursor);
    if (stream.loopPending && crossed) {
        // Playing time jumps back to the loop start plus what was heard since: loop point 200,
        // cursor 300 and loopPosition 0 give 100 bytes. Clearing loopPending lets EndCurrentEntry
        // schedule the next loop.
        stream.playedBytes = stream.loopPosition + ForwardDistance(loop, cursor, stream.ringSize);
        stream.loopPending = 0;
    } else {
        stream.playedBytes += ForwardDistance(previous, cursor, stream.ringSize);
    }
    stream.previousCursor = cursor;
}

// The one or two regions of a ring lock, written front to back.
struct RingRegions {
    uint8_t* bytes[2];
    // The second size is 0 when the lock did not wrap past the end of the ring.
    int size[2];
    int Total() const { return size[0] + size[1]; }
};

// Reads up to `bytes` of PCM into the regions at `offset`; the bytes read.
int ReadIntoRegions(SoundConverter* converter, const RingRegions& regions, int offset, int bytes) {
    int done = 0;
    while (done < bytes) {
        int at = offset + done;
        // An offset beyond the first region continues in the second, so one read may be split in
        // two at the wrap.
        int part = at < regions.size[0] ? 0 : 1;
        int within = part == 0 ? at : at - regions.size[0];
        int room = regions.size[part] - within;
        int want = bytes - done < room ? bytes - done : room;
        if (want <= 0) break;
        int got = ReadSoundConverter(converter, regions.bytes[part] + within, want);
        if (got <= 0) break;
        done += got;
        // A short read ends the loop with what was obtained; FillRegions asks again and takes 0
        // bytes as the entry's end.
        if (got < want) break;
    }
    return done;
}

void FillSilence(const SoundRecord* sound, const RingRegions& regions, int offset, int bytes) {
    // 8-bit PCM is unsigned, so its silence lies in the middle of the range; wider samples are
    // signed and rest at 0.
    int value = sound->format.wBitsPerSample == 8 ? 127 : 0;
    for (int part = 0; part < 2 && bytes > 0; ++part) {
        // Makes the offset relative to the second region: sizes 100 and 50 with offset 120 skip
        // the first region and start at 20.
        if (offset >= regions.size[part]) {
            offset -= regions.size[part];
            continue;
        }
        int run = regions.size[part] - offset < bytes ? regions.size[part] - offset : bytes;
        memset(regions.bytes[part] + offset, value, static_cast<size_t>(run));
        bytes -= run;
        offset = 0;
    }
}

// KeepFilling lets FillRegions carry on from the changed entry state; StopPass ends this fill with
// what has been written.
enum class EntryEnd { KeepFilling, StopPass };

// The current entry gave no more data: repeat it, go on to the next, loop the list, or end.
EntryEnd EndCurrentEntry(SoundRecord* sound, const RingRegions& regions, int* written) {
    StreamState& stream = sound->stream;
    // Ring offset where the next byte will land. A negative write position means the first fill,
    // which starts at 0.
    int nextOffset = (stream.writePosition < 0 ? 0 : stream.writePosition) + *written;
    nextOffset %= stream.ringSize;
    // Counts finished passes of the entry, so a repeatCount of 2 plays it three times: counts 1
    // and 2 repeat it, 3 moves on.
    stream.repeatCounter += 1;
    StreamEntry& entry = stream.entries[stream.currentEntry];
    if (entry.repeatCount == -1) {
        // There is room for one recorded loop point. Until the cursor has passed it, a second one
        // would overwrite it and spoil the play position, so filling pauses and a later refill
        // tries again.
        if (stream.loopPending) return EntryEnd::StopPass;
        // Positions are kept in bytes while the converter seeks in samples, hence the block align
        // factor here and the plain sample number below.
        stream.readPosition = stream.loopPosition = entry.loopStartSample * BlockAlign(sound);
        stream.loopPending = 1;
        stream.loopRingOffset = nextOffset;
        SeekSoundConverter(&entry.converter, entry.loopStartSample);
        return EntryEnd::KeepFilling;
    }
    if (stream.repeatCounter <= entry.repeatCount) {
        stream.readPosition = 0;
        SeekSoundConverter(&entry.converter, 0);
        return EntryEnd::KeepFilling;
    }
    bool last = stream.currentEntry == stream.entryCount - 1;
    // Must be tested before currentEntry advances, so that the retry after the pending loop point
    // finds the same last entry still at its end.
    if (last && stream.playType == SOUND_PLAY_LOOP && stream.loopPending) return EntryEnd::StopPass;
    stream.currentEntry += 1;
    stream.repeatCounter = 0;
    if (stream.currentEntry < stream.entryCount) {
        stream.readPosition = 0;
        SeekSoundConverter(&stream.entries[stream.currentEntry].converter, 0);
        return EntryEnd::KeepFilling;
    }
    // PlayStreamSound reads this to decide whether a changed play type needs a rewind.
    stream.allConsumed = 1;
    if (stream.playType == SOUND_PLAY_LOOP) {
        stream.currentEntry = 0;
        stream.readPosition = 0;
        // Looping the list restarts the played-byte count at 0 once the cursor reaches the
        // recorded offset.
        stream.loopPosition = 0;
        stream.loopPending = 1;
        stream.loopRingOffset = nextOffset;
        SeekSoundConverter(&stream.entries[0].converter, 0);
        return EntryEnd::KeepFilling;
    }
    // currentEntry now equals entryCount, and the data stops at endRingOffset. cursorAtEnd is the
    // reference from which RefillStreamSound measures whether the player has got that far.
    stream.endReached = 1;
    stream.endRingOffset = nextOffset;
    stream.cursorAtEnd = PlayCursor(sound);
    // An eighth of a second of silence follows the data, as far as the locked regions have room,
    // so the cursor does not run into old ring content before the stop.
    int silence = RoundToSamples(sound, BytesPerSecond(sound) / 8);
    int room = regions.Total() - *written;
    if (silence > room) silence = room;
    FillSilence(sound, regions, *written, silence);
    *written += silence;
    return EntryEnd::StopPass;
}

// Fills the regions from the entries; the bytes written.
int FillRegions(SoundRecord* sound, const RingRegions& regions) {
    StreamState& stream = sound->stream;
    int written = 0;
    int total = regions.Total();
    while (written < total && !stream.endReached) {
        if (stream.currentEntry >= stream.entryCount) {
            // Everything was played once already: nothing more to write but the end.
            stream.currentEntry = stream.entryCount - 1;
            // The next end of data raises the counter past repeatCount, so a finite entry is not
            // repeated again.
            stream.repeatCounter = stream.entries[stream.currentEntry].repeatCount;
        }
        StreamEntry& entry = stream.entries[stream.currentEntry];
        int entryIndex = stream.currentEntry;
        int bytes = total - written;
        if (entry.endSample >= 0) {
            // An end sample caps the read. Once it is reached, left is 0, nothing is read, and the
            // entry ends just as it does when its converter runs dry.
            int left = entry.endSample * BlockAlign(sound) - stream.readPosition;
            bytes = left < 0 ? 0 : (left < bytes ? left : bytes);
        }
        int got = bytes > 0 ? ReadIntoRegions(&entry.converter, regions, written, bytes) : 0;
        if (got == 0) {
            if (EndCurrentEntry(sound, regions, &written) == EntryEnd::StopPass) break;
            continue;
        }
        stream.readPosition += got;
        written += got;
        // Reaching the end sample closes this pass; the next one finds no bytes left and goes
        // through EndCurrentEntry.
        if (stream.currentEntry == entryIndex && entry.endSample >= 0 &&
            stream.readPosition >= entry.endSample * BlockAlign(sound))
            break;
    }
    return written;
}

// Moves the write position on by less than one ring, so a single wrap is enough. The guard lies
// four seconds behind it, which is two seconds ahead round the ring: with B = 100 and a ring of
// 600, a write position of 550 gives a guard of 150.
void Advance(SoundRecord* sound, int bytes) {
    StreamState& stream = sound->stream;
    stream.writePosition += bytes;
    if (stream.writePosition >= stream.ringSize) stream.writePosition -= stream.ringSize;
    stream.guardPosition = stream.writePosition - 4 * BytesPerSecond(sound);
    if (stream.guardPosition < 0) stream.guardPosition += stream.ringSize;
}

// Locks `bytes` at `offset` and lets fill write them; the bytes written, -1 when the lock fails.
template <typename Fill>
int WriteRing(SoundRecord* sound, int offset, int bytes, Fill fill) {
    IDirectSoundBuffer* ring = StreamRingBuffer(sound);
    RingRegions regions{};
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    // A missing ring or an empty request reports -1 like a failed lock, and fill is not called.
    if (!ring || bytes <= 0 ||
        ring->Lock(static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes), &region1, &bytes1, &region2, &bytes2,
                   0) != DS_OK)
        return -1;
    regions.bytes[0] = static_cast<uint8_t*>(region1);
    regions.size[0] = static_cast<int>(bytes1);
    regions.bytes[1] = static_cast<uint8_t*>(region2);
    regions.size[1] = static_cast<int>(bytes2);
    // fill may write less than was locked. Callers advance by the returned count alone, so the
    // next write starts right after the last valid byte.
    int written = fill(regions);
    ring->Unlock(region1, bytes1, region2, bytes2);
    return written;
}

// With B = 100, write position 550 and guard 150, a cursor at 50 is 100 ahead, inside the gap of
// 200, and 500 bytes are still waiting. A cursor exactly on the write position is outside it: the
// ring has run empty and must be filled.
bool CursorInGap(SoundRecord* sound, int cursor) {
    const StreamState& stream = sound->stream;
    int ahead = ForwardDistance(stream.writePosition, cursor, stream.ringSize);
    return ahead > 0 && ahead < ForwardDistance(stream.writePosition, stream.guardPosition, stream.ringSize);
}

// Resets the bookkeeping but neither seeks a converter nor touches the ring. Clearing prepared
// makes the next PrepareStreamSound do both.
void Rewind(SoundRecord* sound) {
    StreamState& stream = sound->stream;
    stream.currentEntry = 0;
    stream.repeatCounter = 0;
    stream.readPosition = 0;
    stream.playedBytes = 0;
    stream.loopPending = 0;
    stream.allConsumed = 0;
    stream.prepared = 0;
}

// Another sound has written the shared ring since this one played: the entries go back to where this
// sound's player stood (its played bytes, counted through the entries and their repeats), and the ring is
// filled anew from there when it plays. Past the last entry, the sound has ended.
void ReturnToPlayedPosition(SoundRecord* sound) {
    StreamState& stream = sound->stream;
    const int align = BlockAlign(sound);
    int64_t left = stream.playedBytes / align * static_cast<int64_t>(align);
    // Starts past the last entry and stays there when the played bytes exceed the whole list,
    // which PlayStreamSound recognises as ended.
    stream.currentEntry = stream.entryCount;
    stream.repeatCounter = 0;
    stream.readPosition = 0;
    for (int i = 0; i < stream.entryCount; ++i) {
        const StreamEntry& entry = stream.entries[i];
        int64_t size = GetSoundConverterSize(&entry.converter) / align * static_cast<int64_t>(align);
        // An end sample shortens the entry's pass, as it does in FillRegions.
        if (entry.endSample >= 0 && static_cast<int64_t>(entry.endSample) * align < size)
            size = static_cast<int64_t>(entry.endSample) * align;
        if (size <= 0) continue;
        // An entry repeating for ever counts its played bytes from its loop point after each pass.
        int64_t passes = entry.repeatCount == -1 ? 1 : entry.repeatCount + 1;
        if (entry.repeatCount == -1 || left < size * passes) {
            stream.currentEntry = i;
            // For a size of 1000, a repeatCount of 2 and 2500 bytes left, there are 3 passes, so
            // two are finished and reading resumes at 500. An entry repeating for ever stays at
            // counter 0, with its position capped at its size.
            stream.repeatCounter = static_cast<int>(left / size < passes ? left / size : passes - 1);
            int64_t within = left - stream.repeatCounter * size;
            stream.readPosition = static_cast<int>(within < size ? within : size);
            break;
        }
        left -= size * passes;
    }
    stream.loopPending = 0;
    stream.endReached = 0;
    stream.allConsumed = 0;
    stream.prepared = 0;
}

// Appends the slot to the list RefillAllStreamSounds walks. Links are slot numbers, and -1 marks
// either end.
void LinkStreamSound(int slot) {
    SoundRecord* sound = g_sound.handles.records[slot];
    sound->stream.listPrevious = g_sound.streamListTail;
    sound->stream.listNext = -1;
    if (g_sound.streamListTail >= 0)
        g_sound.handles.records[g_sound.streamListTail]->stream.listNext = slot;
    else
        g_sound.streamListHead = slot;
    g_sound.streamListTail = slot;
}

// Joins the neighbours, or moves head and tail when the slot was at an end.
void UnlinkStreamSound(int slot) {
    SoundRecord* sound = g_sound.handles.records[slot];
    int previous = sound->stream.listPrevious, next = sound->stream.listNext;
    if (previous >= 0)
        g_sound.handles.records[previous]->stream.listNext = next;
    else
        g_sound.streamListHead = next;
    if (next >= 0)
        g_sound.handles.records[next]->stream.listPrevious = previous;
    else
        g_sound.streamListTail = previous;
    sound->stream.listPrevious = sound->stream.listNext = -1;
}

// Closes what an entry holds. The caller's own stream (type 3) is closed only when asked.
void ReleaseEntry(StreamEntry* entry, bool closeGivenStream) {
    // The order follows the dependencies: the converter reads the stream, and a memory stream
    // reads the data, so the data is freed last.
    if (entry->converter.open) CloseSoundConverter(&entry->converter);
    if (entry->dataType == 3) {
        if (closeGivenStream && entry->stream) entry->ops.close(entry->stream);
    } else if (entry->stream) {
        entry->ops.close(entry->stream);
    }
    if (entry->data) FreeMemory(entry->data);
    *entry = StreamEntry{};
}

// The entry's converter over the data held in memory (types 0 and 2).
int OpenEntryOverData(StreamEntry* entry) {
    entry->ops = *GetMemoryStreamOps();
    entry->stream = OpenMemoryStream(entry->data, static_cast<size_t>(entry->dataSize));
    // On failure the stream and data stay in the entry, and the caller cleans up with
    // ReleaseEntry.
    if (!entry->stream) return -1;
    return OpenSoundConverter(&entry->ops, entry->stream, &entry->converter);
}

// Type 0: the whole data converted to PCM and wrapped into an in-memory WAV file.
int ConvertEntryToWav(StreamEntry* entry, uint8_t* bytes, int size) {
    StreamHandle stream = OpenMemoryStream(bytes, static_cast<size_t>(size));
    SoundConverter converter;
    WAVEFORMATEX format{};
    void* pcm = nullptr;
    int pcmSize = 0;
    // Each step runs if the one before succeeded, so the cleanup below closes just what was
    // opened.
    bool converted = stream && OpenSoundConverter(GetMemoryStreamOps(), stream, &converter) == 0;
    if (converted) {
        converted = ConvertWholeSound(&converter, &format, &pcm, &pcmSize) == 0;
        CloseSoundConverter(&converter);
    }
    if (stream) GetMemoryStreamOps()->close(stream);
    // This function owns the input bytes and frees them on success and failure alike, after
    // closing the stream that reads them.
    FreeMemory(bytes);
    if (!converted) return -1;
    // 12 bytes of RIFF header, 8 of fmt chunk header and 8 of data chunk header make 28; the
    // format takes 18. PCM therefore starts at 46, and 1000 bytes of it give an image of 1046 with
    // a RIFF size of 1038.
    int imageSize = 28 + 18 + pcmSize;
    auto* image = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(imageSize)));
    if (!image) {
        FreeMemory(pcm);
        return -1;
    }
    // WAV sizes are little-endian, so the low byte goes first.
    auto put32 = [](uint8_t* at, uint32_t value) {
        for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
    };
    memcpy(image, "RIFF", 4);
    put32(image + 4, static_cast<uint32_t>(imageSize - 8));
    memcpy(image + 8, "WAVEfmt ", 8);
    put32(image + 16, 18);
    // The chunk holds the bare 18-byte format, so no extra bytes may be announced.
    format.cbSize = 0;
    memcpy(image + 20, &format, 18);
    memcpy(image + 38, "data", 4);
    put32(image + 42, static_cast<uint32_t>(pcmSize));
    memcpy(image + 46, pcm, static_cast<size_t>(pcmSize));
    FreeMemory(pcm);
    entry->data = image;
    entry->dataSize = imageSize;
    return 0;
}

// Sums one pass of each entry; repeats and end samples are not counted. The 64-bit sum is capped
// to fit an int.
int TotalSamples(SoundRecord* sound) {
    int64_t total = 0;
    for (int i = 0; i < sound->stream.entryCount; ++i)
        total += GetSoundConverterSize(&sound->stream.entries[i].converter) / BlockAlign(sound);
    return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(total);
}

// The first entry decides the format and the ring: the sharing sound's, or a new one.
void SetUpRing(int handle, SoundRecord* sound, int bufferSharingSound) {
    StreamState& stream = sound->stream;
    SoundRecord* owner = bufferSharingSound == -1 ? nullptr : LookUpSound(bufferSharingSound);
    // Sharing needs an owner that has a ring of its own, so there are no chains, and an identical
    // format, since a buffer has one format. If a condition fails, the sound gets its own ring
    // without an error.
    bool share = owner && owner != sound && owner->streamFlag && owner->stream.bufferOwner == -1 &&
                 memcmp(&owner->format, &sound->format, sizeof(WAVEFORMATEX)) == 0;
    if (share) {
        stream.bufferOwner = bufferSharingSound;
        // While this count is above 0, ReleaseStreamSound keeps the owner and its ring alive.
        owner->stream.sharerCount += 1;
        stream.ringSize = owner->stream.ringSize;
        sound->buffers[0] = SoundBufferSlot{};
    } else {
        int ringSize = 6 * BytesPerSecond(sound);
        // Global focus keeps the sound audible when the window is inactive, and
        // GETCURRENTPOSITION2 asks for the more accurate play cursor that all the arithmetic here
        // rests on.
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC),
                          DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                              DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2,
                          static_cast<uint32_t>(ringSize), 0, &sound->format};
        IDirectSoundBuffer* ring = nullptr;
        if (g_sound.device->CreateSoundBuffer(&desc, &ring, nullptr) != DS_OK)
            FatalError("ストリーム風サウンドバッファの作成に失敗しました");
        stream.bufferOwner = -1;
        stream.ringSize = ringSize;
        sound->buffers[0] = {1, ring};
    }
    sound->streamFlag = 1;
    sound->bufferCount = 1;
    LinkStreamSound(SoundSlot(handle));
    // These fields belong to this record. For a sharer, RingHolder leads to the owner's user and
    // content instead.
    stream.currentUser = -1;
    stream.ringContent = -1;
    stream.sharerCount = 0;
    stream.deletePending = 0;
}
}  // namespace

// A sharer has an empty slot of its own, so buffer access has to go through the holder.
IDirectSoundBuffer* StreamRingBuffer(SoundRecord* sound) { return RingHolder(sound)->buffers[0].buffer; }

int AddSreamSound(const StreamOps* ops, StreamHandle stream, int repeatCount, int sound, int dataType, int* streamTaken,
                  int bufferSharingSound) {
    SoundRecord* record = LookUpSound(sound);
    if (!record || !ops) return -1;
    // Starts with the stream left to the caller; opening a type 3 entry is what changes it.
    if (streamTaken) *streamTaken = 1;
    StreamState& state = record->stream;
    // A memory sound has buffers and no entries: data cannot be added to it either.
    if ((state.entryCount > 0 || record->bufferCount > 0) && !record->streamFlag)
        return WriteLog("ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
    if (state.entryCount > 0) {
        // The claim comes first: if another sound uses a shared ring, a running buffer says
        // nothing about this one.
        if (ClaimWithoutTaking(sound, record) && RingPlaying(record))
            return WriteLog("既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
        if (state.entryCount >= SOUND_MAX_STREAM_ENTRIES)
            return WriteLog("ストリーム風サウンドの制御データ領域がいっぱいです\n");
    }
    // The entry is built in the first unused place and entryCount rises at the very end, so a
    // failure leaves the list as it was.
    StreamEntry& entry = state.entries[state.entryCount];
    entry = StreamEntry{};
    entry.dataType = dataType;
    entry.endSample = -1;
    ops->seek(stream, 0, STREAM_SEEK_SET);
    if (dataType == 3) {
        entry.ops = *ops;
        entry.stream = stream;
        // Type 3 decodes straight from the given stream while playing. If opening fails, the entry
        // is just cleared, leaving the stream to the caller.
        if (OpenSoundConverter(&entry.ops, entry.stream, &entry.converter) != 0) {
            entry = StreamEntry{};
            return WriteLogFormat("音声データのオープンに失敗しました");
        }
        if (streamTaken) *streamTaken = 0;
    } else if (dataType == 2 || dataType == 0) {
        int size = 0;
        uint8_t* bytes = ReadWholeStream(ops, stream, &size, "ストリームの読み込みに必要なメモリの確保に失敗しました");
        if (!bytes) return WriteLogFormat("音声データの読み込みに失敗しました");
        if (dataType == 0) {
            // The bytes are already freed when this fails, so the entry is cleared and nothing
            // more is released.
            if (ConvertEntryToWav(&entry, bytes, size) != 0) {
                entry = StreamEntry{};
                return WriteLogFormat("音声データの変換に失敗しました");
            }
        } else {
            // Type 2 keeps the data in memory in its original encoding and decodes it during
            // playback.
            entry.data = bytes;
            entry.dataSize = size;
        }
        if (OpenEntryOverData(&entry) != 0) {
            ReleaseEntry(&entry, false);
            return WriteLogFormat("音声データのオープンに失敗しました");
        }
    } else {
        return WriteLogFormat("音声データのオープンに失敗しました");
    }
    if (state.entryCount == 0) {
        // The format is stored before SetUpRing because the ring's size and description come from
        // it.
        record->format = entry.converter.pcmFormat;
        // A format the device cannot play would fail the ring's creation, which ends the program.
        if (!IsPlayablePcmFormat(record->format)) {
            ReleaseEntry(&entry, false);
            record->format = WAVEFORMATEX{};
            return WriteLogFormat("音声データのオープンに失敗しました");
        }
        SetUpRing(sound, record, bufferSharingSound);
    } else if (memcmp(&entry.converter.pcmFormat, &record->format, sizeof(WAVEFORMATEX)) != 0) {
        ReleaseEntry(&entry, false);
        return WriteLogFormat("フォーマットの違う音声データは同時に使うことは出来ません");
    }
    // Clamped to what an int8_t holds before the cast: 200 becomes 127, and any value below -1
    // becomes -1, repeating for ever.
    entry.repeatCount = static_cast<int8_t>(repeatCount < -1 ? -1 : repeatCount > 127 ? 127 : repeatCount);
    state.entryCount += 1;
    state.totalSamples = TotalSamples(record);
    return 0;
}

int SetupStreamSoundFromFileInternal(const char* fileName, int repeatCount, int sound, int dataType,
                                     int bufferSharingSound);
}  // namespace zb

using namespace zb;

int SetupStreamSoundFromFile(const char* fileName, int repeatCount, int sound, int dataType, int bufferSharingSound) {
    zb::PublicCall call("SetupStreamSoundFromFile");
    char name[OS_MAX_PATH];
    const char* internalName = call.ProgramString(fileName, name, sizeof(name));
    // A name that could not be converted fails here, while a null name passes on and is refused by
    // the internal function.
    if (fileName && !internalName) return call.Failed();
    return call.Result(
        zb::SetupStreamSoundFromFileInternal(internalName, repeatCount, sound, dataType, bufferSharingSound));
}

int zb::SetupStreamSoundFromFileInternal(const char* fileName, int repeatCount, int sound, int dataType,
                                         int bufferSharingSound) {
    // Opens the file, adds it as an entry, and closes the stream unless the sound now owns it. On
    // failure the stream is closed here whatever the type.
    if (!g_sound.device || !fileName) return -1;
    const StreamOps* ops = GetDefaultStreamOps();
    StreamHandle stream = OpenStreamFile(fileName, 0, 1, 0);
    if (!stream) return WriteLogFormat("右記のＷＡＶファイルのロードに失敗しました：%s \n", fileName);
    int taken = 1;
    if (AddSreamSound(ops, stream, repeatCount, sound, dataType, &taken, bufferSharingSound) != 0) {
        ops->close(stream);
        return WriteLogFormat("右記のＷＡＶファイルのセットアップに失敗しました：%s \n", fileName);
    }
    if (taken) ops->close(stream);
    SoundRecord* record = LookUpSound(sound);
    // No caller holds this stream, so the flag tells ReleaseStreamSound to close it even for type
    // 3.
    record->stream.closeFlags[record->stream.entryCount - 1] = 1;
    return 0;
}

int PrepareStreamSound(int sound) {
    SoundRecord* record = LookUpSound(sound);
    if (!record) return -1;
    StreamState& stream = record->stream;
    // Returns 0 both when prepared and when there is nothing to do. A running or already prepared
    // ring is left untouched, so callers wanting a new fill must stop it and clear prepared first.
    if (!record->streamFlag || !ClaimWithoutTaking(sound, record) || RingPlaying(record) || stream.prepared) return 0;
    StreamRingBuffer(record)->SetCurrentPosition(0);
    // The negative write position sends RefillStreamSound into its first fill, which starts at
    // offset 0, where the cursor has just been put.
    stream.writePosition = STREAM_NOTHING_WRITTEN;
    stream.guardPosition = -1;
    stream.previousCursor = 0;
    stream.endReached = 0;
    SeekSoundConverter(&stream.entries[stream.currentEntry].converter, stream.readPosition / BlockAlign(record));
    stream.prepared = 1;
    // Has to precede the refill, which does nothing unless the ring content is this sound's and
    // prepared is set.
    RingHolder(record)->stream.ringContent = sound;
    RefillStreamSound(sound);
    return 0;
}

int RefillStreamSound(int sound) {
    SoundRecord* record = LookUpSound(sound);
    if (!record) return -1;
    StreamState& stream = record->stream;
    if (!record->streamFlag || !ClaimWithoutTaking(sound, record) || !stream.prepared ||
        !HoldsRingContent(sound, record))
        return 0;
    // Runs before any filling, so that a loop point just passed no longer blocks the next one.
    UpdatePlayPosition(sound, record);
    int second = BytesPerSecond(record);
    int step = RoundToSamples(record, second / 8);
    if (stream.endReached) {
        int cursor = PlayCursor(record);
        // Both distances start at cursorAtEnd. In a ring of 600 with cursorAtEnd 500 and the end
        // at 100, the end is 200 away; a cursor at 50 is 150 on and continues, one at 120 is 220
        // on and stops.
        if (ForwardDistance(stream.cursorAtEnd, stream.endRingOffset, stream.ringSize) <=
            ForwardDistance(stream.cursorAtEnd, cursor, stream.ringSize)) {
            StreamRingBuffer(record)->Stop();
            // Cleared with currentEntry still past the last entry, the combination by which
            // PlayStreamSound knows the sound has ended.
            stream.endReached = 0;
            return 0;
        }
        // While the last data plays, silence keeps being written ahead so that the looping buffer
        // does not repeat old sound.
        if (stream.writePosition >= 0 && !CursorInGap(record, cursor)) {
            int written = WriteRing(record, stream.writePosition, step, [&](const RingRegions& regions) {
                FillSilence(record, regions, 0, regions.Total());
                return regions.Total();
            });
            if (written > 0) Advance(record, written);
        }
        return 0;
    }
    if (stream.writePosition < 0) {
        // The first fill: four seconds from the start of the ring.
        int written = WriteRing(record, 0, RoundToSamples(record, 4 * second),
                                [&](const RingRegions& regions) { return FillRegions(record, regions); });
        // A failed lock counts as nothing written and leaves the position at 0, so this fill is
        // not tried again as a first fill.
        stream.writePosition = written > 0 ? written % stream.ringSize : 0;
        stream.guardPosition = 0;
        return 0;
    }
    if (!RingPlaying(record)) return 0;
    int cursor = PlayCursor(record);
    // Enough is waiting already; writing more could overtake the cursor. The -1 merely reports
    // that nothing was written, and RefillAllStreamSounds ignores it.
    if (CursorInGap(record, cursor)) return -1;
    int amount = step;
    int pending = ForwardDistance(cursor, stream.writePosition, stream.ringSize);
    // The waiting time in 1/128 seconds, where 384 is three seconds. At 176400 bytes per second,
    // 352800 waiting bytes give 256, so the missing 128 units ask for 176400 bytes. From 384 on,
    // the normal step is written.
    uint32_t sixteenths = static_cast<uint32_t>(static_cast<int64_t>(pending) * 128 / second);
    if (sixteenths < 384)
        amount = RoundToSamples(record, static_cast<int>((384 - sixteenths) * static_cast<int64_t>(second) / 128));
    int written = WriteRing(record, stream.writePosition, amount,
                            [&](const RingRegions& regions) { return FillRegions(record, regions); });
    if (written > 0) Advance(record, written);
    return 0;
}

int RefillAllStreamSounds() {
    if (!g_sound.device) return -1;
    for (int slot = g_sound.streamListHead; slot >= 0;) {
        // The next slot is read before the refill, so the walk does not depend on this record
        // afterwards.
        int next = g_sound.handles.records[slot]->stream.listNext;
        RefillStreamSound(g_sound.handles.HandleOfSlot(slot));
        slot = next;
    }
    return 0;
}

namespace zb {

int PlayStreamSound(int handle, SoundRecord* sound, int playType, int fromTheTop) {
    StreamState& stream = sound->stream;
    // Taking the ring first makes the test below speak of this sound and not of another one
    // sharing it.
    ClaimWithTaking(handle, sound);
    if (!fromTheTop && RingPlaying(sound)) return 0;
    StopStreamSound(handle, sound);
    // StopStreamSound releases a shared ring, so it is claimed a second time.
    ClaimWithTaking(handle, sound);
    if (stream.prepared && !HoldsRingContent(handle, sound)) ReturnToPlayedPosition(sound);
    // A sound that played to its end (the refill stopped it after the end's silence) starts again from the top;
    // one stopped while its last seconds were still in the ring goes on with them.
    bool ended = stream.currentEntry >= stream.entryCount && !stream.endReached;
    // A changed bit 2 of the play type matters once the list has been consumed, because the ring
    // and entry state were then laid out for the previous way of ending.
    if (((playType & 2) != (stream.playType & 2) && stream.allConsumed) || ended) Rewind(sound);
    if (fromTheTop == 1) {
        stream.allConsumed = 0;
        // A sound that has not moved yet keeps its prepared ring, which saves a second fill.
        if (stream.playedBytes != 0) Rewind(sound);
    }
    // Set before preparing, since the first fill may already reach the end of the list and choose
    // between looping and ending by it.
    stream.playType = playType;
    PrepareStreamSound(handle);
    // The loop flag concerns the ring and is used for every play type; the refill stops the buffer
    // at the end.
    StreamRingBuffer(sound)->Play(0, 0, DSBPLAY_LOOPING);
    if (playType == SOUND_PLAY_NORMAL) {
        // Normal play blocks until the sound stops or the message pump returns nonzero. Pumping is
        // essential here, as the ring is refilled from it.
        while (CheckSoundPlaying(handle) == 1 && PumpWindowMessages() == 0) {
        }
    }
    return 0;
}

int StopStreamSound(int handle, SoundRecord* sound) {
    // The position is brought up to date while the ring still holds this sound's data. prepared
    // stays set, so a later play can resume from the stopped cursor.
    UpdatePlayPosition(handle, sound);
    if (!ClaimWithoutTaking(handle, sound)) return 0;
    // A sharer gives the ring back so that others can claim it; an owner remains its user.
    if (sound->stream.bufferOwner != -1) RingHolder(sound)->stream.currentUser = -1;
    if (RingPlaying(sound)) StreamRingBuffer(sound)->Stop();
    return 0;
}

// Returns 0 when another sound is using the shared ring, even though the buffer is running.
int CheckStreamSoundPlaying(int handle, SoundRecord* sound) {
    if (!ClaimWithoutTaking(handle, sound)) return 0;
    return RingPlaying(sound) ? 1 : 0;
}

int GetStreamSoundTime(int handle, SoundRecord* sound) {
    UpdatePlayPosition(handle, sound);
    int second = BytesPerSecond(sound);
    if (second <= 0) return 0;
    // 88200 bytes at 176400 per second give 500 ms. The cursor also counts the silence after the
    // end, so the result is capped at the sound's length when that is known.
    int ms = static_cast<int>(static_cast<double>(sound->stream.playedBytes) / second * 1000.0);
    int length = GetSoundLengthMs(handle);
    return length >= 0 && ms > length ? length : ms;
}

// Returns 0 when everything was released, and 1 when sharers still need the ring and the deletion
// is postponed.
int ReleaseStreamSound(int handle, SoundRecord* sound) {
    StreamState& stream = sound->stream;
    if (stream.bufferOwner != -1) {
        int ownerHandle = stream.bufferOwner;
        SoundRecord* owner = LookUpSound(ownerHandle);
        // Detached before the owner may be deleted, so that RingHolder no longer leads to it.
        stream.bufferOwner = -1;
        if (owner) {
            owner->stream.sharerCount -= 1;
            if (owner->stream.currentUser == handle) owner->stream.currentUser = -1;
            if (owner->stream.ringContent == handle) owner->stream.ringContent = -1;
            // The last sharer to leave carries out the owner's postponed deletion.
            if (owner->stream.deletePending && owner->stream.sharerCount <= 0) {
                // The record of this sound is still in place; the owner goes first.
                sound->buffers[0] = SoundBufferSlot{};
                DeleteSound(ownerHandle);
            }
        }
    }
    if (stream.sharerCount > 0) {
        // Entries, list links and ring all stay in place until the final sharer is released.
        stream.deletePending = 1;
        return 1;
    }
    UnlinkStreamSound(SoundSlot(handle));
    for (int i = 0; i < stream.entryCount; ++i) ReleaseEntry(&stream.entries[i], stream.closeFlags[i] != 0);
    stream.entryCount = 0;
    // A sharer's slot is empty, so a ring is released by its owner alone.
    if (sound->buffers[0].buffer) sound->buffers[0].buffer->Release();
    sound->buffers[0] = SoundBufferSlot{};
    return 0;
}

int SeekStreamSound(int handle, SoundRecord* sound, int sample) {
    StreamState& stream = sound->stream;
    // Refused without entries, or while another sound uses the shared ring.
    if (stream.entryCount == 0 || !ClaimWithoutTaking(handle, sound)) return -1;
    if (sample < 0) sample = 0;
    if (sample > stream.totalSamples) sample = stream.totalSamples;
    bool wasPlaying = RingPlaying(sound);
    // The ring must be stopped, because PrepareStreamSound does nothing while it plays.
    if (wasPlaying) StreamRingBuffer(sound)->Stop();
    // The entry list laid out once, each entry after the other: find the one the sample falls in.
    Rewind(sound);
    int entry = 0, within = sample;
    // With entries of 1000 and 500 samples, sample 1200 falls at 200 in the second. The last entry
    // takes whatever remains, so the total itself lands on its end.
    while (entry + 1 < stream.entryCount) {
        int samples = static_cast<int>(GetSoundConverterSize(&stream.entries[entry].converter) / BlockAlign(sound));
        if (within < samples) break;
        within -= samples;
        ++entry;
    }
    stream.currentEntry = entry;
    stream.readPosition = within * BlockAlign(sound);
    // The play time counts from the start of the list, whereas readPosition is relative to the
    // entry found.
    stream.playedBytes = sample * BlockAlign(sound);
    // The ring is written anew from the new position.
    PrepareStreamSound(handle);
    // Playback resumes only if it was running; otherwise the new position waits, prepared, for the
    // next play.
    if (wasPlaying) StreamRingBuffer(sound)->Play(0, 0, DSBPLAY_LOOPING);
    return 0;
}
}  // namespace zb
