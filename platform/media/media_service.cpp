// The media-player service: the identifiers, the table of back ends, the
// graph's creation (the CoCreateInstance role) and the stand-in video
// renderer a graph uses when the caller added none.
#include <strings.h>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/backend/backend_choice.h"
#include "platform/media/media_backend.h"
#include "platform/os/os.h"

namespace zb::dshow {
using namespace codec;

// Sets up everything a caller needs before a movie can play: a back end is picked from a table, a
// graph is made, and the caller gets the one interface it asked for. The test settings are shared
// by the whole process behind one mutex, and graph creation reads them as a copy. The renderer
// base holds the reference count, the lock and the frame counters that derived renderers rely on;
// its constructor reports failure only through the result argument, so that must be checked before
// the object is used.
const CLSID CLSID_FilterGraph = {0xe436ebb3, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IGraphBuilder = {0x56a868a9, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IMediaControl = {0x56a868b1, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IMediaSeeking = {0x36b73880, 0xc2c8, 0x11cf, {0x8b, 0x46, 0x00, 0x80, 0x5f, 0x6c, 0xef, 0x60}};
const IID IID_IBasicAudio = {0x56a868b3, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IMediaEvent = {0x56a868b6, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IMediaFilter = {0x56a86899, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const IID IID_IBaseFilter = {0x56a86895, 0x0ad4, 0x11ce, {0xb0, 0x3a, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const GUID MEDIATYPE_Video = {0x73646976, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID MEDIATYPE_Audio = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID MEDIASUBTYPE_RGB24 = {0xe436eb7d, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const GUID MEDIASUBTYPE_RGB32 = {0xe436eb7e, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
const GUID MEDIASUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID FORMAT_VideoInfo = {0x05589f80, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
const GUID FORMAT_WaveFormatEx = {0x05589f81, 0xc356, 0x11ce, {0xbf, 0x01, 0x00, 0xaa, 0x00, 0x55, 0x59, 0x5a}};
const GUID FORMAT_None = {0x0f6417d6, 0xc318, 0x11d0, {0xa4, 0x3f, 0x00, 0xa0, 0xc9, 0x22, 0x31, 0x96}};

IUnknown* CreateFilterGraphObject();  // filter_graph.cpp

namespace {

// ChooseMediaBackend uses the chosen index directly on this table, so the order counts: the first
// entry is the default. On Windows only the null back end is left, and it becomes the default
// there.
const MediaBackend* const kBackends[] = {
#if !defined(_WIN32)
    &g_ffmpegMediaBackend,
#endif
    &g_nullMediaBackend};

std::mutex g_settingsLock;
MediaServiceSettings g_settings = {};

}  // namespace

// Returns a copy made under the lock, so a caller can test several flags without holding the mutex
// and without seeing a half-written update.
MediaServiceSettings CurrentMediaServiceSettings() {
    std::lock_guard<std::mutex> hold(g_settingsLock);
    return g_settings;
}

void GetMediaServiceSettings(MediaServiceSettings* settings) {
    // The lock is taken inside the call; taking it here as well would deadlock, as std::mutex is
    // not recursive.
    if (settings) *settings = CurrentMediaServiceSettings();
}

void SetMediaServiceSettings(const MediaServiceSettings* settings) {
    if (!settings) return;
    std::lock_guard<std::mutex> hold(g_settingsLock);
    g_settings = *settings;
}

void ResetMediaServiceSettings() {
    std::lock_guard<std::mutex> hold(g_settingsLock);
    g_settings = {};
}

const MediaBackend* ChooseMediaBackend() {
    BackendChoice choice = ChooseBackend({"media-player", "ZBLIB_MEDIA", nullptr}, kBackends, nullptr, nullptr);
    // A negative index means that no entry was chosen; callers must be ready for null.
    return choice.index >= 0 ? kBackends[choice.index] : nullptr;
}

const char* GetMediaBackendName() {
    const MediaBackend* backend = ChooseMediaBackend();
    return backend ? backend->name : nullptr;
}

HRESULT MediaCreateFilterGraph(const CLSID& clsid, const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(clsid == CLSID_FilterGraph)) return E_NOINTERFACE;
    if (!ChooseMediaBackend() || CurrentMediaServiceSettings().refuseCreate) return E_FAIL;
    IUnknown* graph = CreateFilterGraphObject();
    if (!graph) return E_OUTOFMEMORY;
    // The interface asked for takes its own reference, so the Release that follows gives up only
    // the one from creation. If the interface is refused, that Release drops the last reference
    // and the graph goes away with it.
    HRESULT result = graph->QueryInterface(iid, object);
    graph->Release();
    return result;
}

bool MediaWideFileName(const char* name, wchar_t* out, size_t outCount) {
    if (!name || !out || outCount == 0) return false;
    size_t length = std::strlen(name);
    // The terminating zero needs room too: "a.avi" has length 5, so outCount 5 fails with out
    // untouched and 6 succeeds.
    if (length >= outCount) return false;
    // The step through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not a
    // negative value where char is signed. Running to i == length copies the terminator.
    for (size_t i = 0; i <= length; ++i) out[i] = static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
    return true;
}

// ---------------------------------------------------------------- the video renderer base
CBaseVideoRenderer::CBaseVideoRenderer(const CLSID& clsid, const char*, IUnknown* outer, HRESULT* result)
    : m_clsid(clsid), m_rendererLock(OsCreateCriticalSection()) {
    // An outer object is reported ahead of a missing lock. The object exists even after a failure,
    // so the caller still has to release it.
    if (result) *result = outer ? E_INVALIDARG : m_rendererLock ? S_OK : E_OUTOFMEMORY;
}

CBaseVideoRenderer::~CBaseVideoRenderer() {
    if (m_rendererLock) OsDestroyCriticalSection(m_rendererLock);
}

HRESULT CBaseVideoRenderer::QueryInterface(const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown) && !(iid == IID_IBaseFilter)) return E_NOINTERFACE;
    *object = static_cast<IBaseFilter*>(this);
    AddRef();
    return S_OK;
}

uint32_t CBaseVideoRenderer::AddRef() { return static_cast<uint32_t>(++m_references); }

uint32_t CBaseVideoRenderer::Release() {
    // The count is kept in a local because the member is gone once the object is deleted.
    int left = --m_references;
    if (left == 0) delete this;
    return static_cast<uint32_t>(left);
}

HRESULT CBaseVideoRenderer::SetMediaType(const CMediaType*) { return S_OK; }

void CBaseVideoRenderer::LockRenderer() {
    // Without a lock this does nothing and gives no exclusion. The pointer is set only in the
    // constructor, so enter and leave always take the same branch.
    if (m_rendererLock) OsEnterCriticalSection(m_rendererLock);
}

void CBaseVideoRenderer::UnlockRenderer() {
    if (m_rendererLock) OsLeaveCriticalSection(m_rendererLock);
}

int CBaseVideoRenderer::GetFramesDrawn() const { return m_framesDrawn.load(); }
int CBaseVideoRenderer::GetFramesDropped() const { return m_framesDropped.load(); }

// The conditional yields a reference to one of the two atomics, so the increment is atomic and the
// getters may run on another thread.
void CBaseVideoRenderer::CountRenderedInGraph(bool dropped) { ++(dropped ? m_framesDropped : m_framesDrawn); }

// ---------------------------------------------------------------- stand-ins
namespace {

const CLSID kNullRendererId = {0x0, 0x0, 0x0, {0, 0, 0, 0, 0, 0, 0, 1}};

class NullVideoRenderer final : public CBaseVideoRenderer {
public:
    NullVideoRenderer(HRESULT* result) : CBaseVideoRenderer(kNullRendererId, "Null Renderer", nullptr, result) {}
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
    HRESULT CheckMediaType(const CMediaType* type) override {
        // Only the subtype is compared, so bottom-up and top-down RGB24 are both accepted.
        return type && type->subtype == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
    }
};

}  // namespace

CBaseVideoRenderer* CreateNullVideoRenderer() {
    HRESULT made = E_FAIL;
    auto* renderer = new (std::nothrow) NullVideoRenderer(&made);
    // A failed allocation skips this branch and returns null below. If the lock could not be made,
    // Release takes the count from 1 to 0 and deletes the renderer.
    if (renderer && FAILED(made)) {
        renderer->Release();
        return nullptr;
    }
    return renderer;
}

}  // namespace zb::dshow
