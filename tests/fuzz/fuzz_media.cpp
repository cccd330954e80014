// Fuzzes the FFmpeg back end from memory (nothing touches the disk): opening
// the container, decoding every unit, converting each picture to the
// renderer's RGB24 rows both ways up, a seek back to the start and a few
// units more. Damaged input must end or be refused, never read outside a
// buffer or run away.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/media/media_backend.h"

namespace zb {
using namespace dshow;
using namespace codec;

namespace {
constexpr int kMostUnits = 400;

void DecodeSome(MediaSource* source, int most, std::vector<uint8_t>& pixels) {
    const MediaStreamInfo& info = source->Info();
    int pitch = (info.width * 3 + 3) & ~3;
    for (int i = 0; i < most; ++i) {
        MediaUnit unit = source->DecodeNext();
        if (unit.kind == MediaUnitKind::End || unit.kind == MediaUnitKind::Error) return;
        if (unit.kind == MediaUnitKind::Video && info.hasVideo) {
            pixels.resize(static_cast<size_t>(pitch) * info.height);
            source->ConvertPicture(pixels.data(), pitch, i % 2 == 0);
        }
        if (unit.kind == MediaUnitKind::Audio && unit.pcmBytes > 0) {
            volatile uint8_t last = unit.pcm[unit.pcmBytes - 1];
            (void)last;
        }
    }
}
}  // namespace

}  // namespace zb

using namespace zb;
using namespace zb::win32;
using namespace zb::dshow;
using namespace zb::codec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MediaByteReader reader;
    if (!OpenMediaMemoryReader(data, size, &reader)) return 0;
    HRESULT result = S_OK;
    MediaSource* source = g_ffmpegMediaBackend.openSource(reader, &result);
    if (!source) return 0;
    std::vector<uint8_t> pixels;
    DecodeSome(source, kMostUnits, pixels);
    if (source->Seek(0)) DecodeSome(source, 8, pixels);
    delete source;
    return 0;
}
