// The "null" back end: it can open no file, as a system without any movie
// decoder; RenderFile fails with VFW_E_UNKNOWN_FILE_TYPE. For tests of the
// paths that follow such a failure and for machines meant to play no movies.
#include "platform/media/media_backend.h"

namespace zb::dshow {
using namespace codec;

namespace {

MediaSource* OpenNoSource(const MediaByteReader& reader, HRESULT* result) {
    if (reader.close) reader.close(reader.context);
    *result = VFW_E_UNKNOWN_FILE_TYPE;
    return nullptr;
}

}  // namespace

const MediaBackend g_nullMediaBackend = {"null", "opens no movie file", OpenNoSource};

}  // namespace zb::dshow
