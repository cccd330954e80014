// Movie files other than Ogg Theora, played by the media service's filter
// graph (platform/media): the graph decodes on its own threads and hands each
// picture, converted to 24-bit RGB, to this file's MovieRenderer; its sound
// goes to the sound device; it keeps its own clock.
//
// The renderer keeps two buffers: the streaming thread writes a picture into
// the back one under the renderer's lock and sets the new-frame flag; the
// main thread, under the same lock, swaps the two when the flag is set and
// then reads the front one without the lock, since the streaming thread
// never touches it.
//
// The graph reads only files of the file system: a file it cannot open by
// name (one inside an archive) is copied through the stream-file layer into a
// temporary file, which is deleted when the movie is closed.
//
// g_mediaPlayer offers these to the movie table for any file the Theora player refuses.
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "core/log.h"
#include "core/memory.h"
#include "file/file_ops.h"
#include "file/file_system.h"
#include "image/pixel_format.h"
#include "movie/movie_table.h"
#include "platform/media/media.h"
#include "platform/os/os.h"
#include "sound/sound_system.h"

namespace zb {
using namespace dshow;
using namespace codec;

namespace {

constexpr CLSID kMovieRendererId = {0x71771540, 0x2017, 0x11CF, {0xAE, 0x26, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};
constexpr size_t kCopyPieceBytes = 1048576;

// The library's video renderer: takes 24-bit RGB only, so the graph converts every picture to it.
class MovieRenderer final : public CBaseVideoRenderer {
public:
    explicit MovieRenderer(HRESULT* result) : CBaseVideoRenderer(kMovieRendererId, nullptr, nullptr, result) {}

    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT CheckMediaType(const CMediaType* type) override;

    // Main thread: 1 when a new picture was swapped to the front.
    int TakeNewFrame();

    uint8_t* frameBuffer = nullptr;  // the front buffer: the picture the movie shows, top row first
    int newFrame = 0;
    int bottomUp = 0;
    int width = 0, height = 0, pitch = 0;

private:
    ~MovieRenderer() override {
        FreeMemory(frameBuffer);
        FreeMemory(m_backBuffer);
    }
    uint8_t* m_backBuffer = nullptr;  // written by DoRenderSample
};

HRESULT MovieRenderer::CheckMediaType(const CMediaType* type) {
    if (!type) return E_POINTER;
    if (!(type->formattype == FORMAT_VideoInfo)) return E_INVALIDARG;
    if (!(type->majortype == MEDIATYPE_Video)) return E_FAIL;
    if (!(type->subtype == MEDIASUBTYPE_RGB24)) return E_FAIL;
    return S_OK;
}

HRESULT MovieRenderer::SetMediaType(const CMediaType* type) {
    if (!type || !type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER)) return E_POINTER;
    const BITMAPINFOHEADER& bitmap = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
    LockRenderer();
    width = bitmap.biWidth;
    height = bitmap.biHeight < 0 ? -bitmap.biHeight : bitmap.biHeight;
    bottomUp = bitmap.biHeight > 0;
    pitch = (width * 3 + 3) & ~3;
    FreeMemory(frameBuffer);
    FreeMemory(m_backBuffer);
    size_t bytes = static_cast<size_t>(pitch) * height;
    frameBuffer = static_cast<uint8_t*>(ZB_ALLOC_ZEROED(bytes));
    m_backBuffer = static_cast<uint8_t*>(ZB_ALLOC_ZEROED(bytes));
    if (!frameBuffer || !m_backBuffer) {
        FreeMemory(frameBuffer);
        FreeMemory(m_backBuffer);
        frameBuffer = m_backBuffer = nullptr;
    }
    newFrame = 0;
    UnlockRenderer();
    return S_OK;
}

HRESULT MovieRenderer::DoRenderSample(IMediaSample* sample) {
    if (!sample) return E_POINTER;
    LockRenderer();
    uint8_t* data = nullptr;
    size_t bytes = static_cast<size_t>(pitch) * height;
    // A sample smaller than the agreed picture is not read past its end.
    if (m_backBuffer && SUCCEEDED(sample->GetPointer(&data)) && data &&
        static_cast<size_t>(sample->GetActualDataLength()) >= bytes) {
        if (bottomUp) {
            for (int y = 0; y < height; ++y)
                std::memcpy(m_backBuffer + static_cast<size_t>(height - 1 - y) * pitch,
                            data + static_cast<size_t>(y) * pitch, static_cast<size_t>(pitch));
        } else {
            std::memcpy(m_backBuffer, data, bytes);
        }
        newFrame = 1;
    }
    UnlockRenderer();
    return S_OK;
}

int MovieRenderer::TakeNewFrame() {
    LockRenderer();
    int taken = newFrame;
    if (taken) {
        newFrame = 0;
        std::swap(frameBuffer, m_backBuffer);
    }
    UnlockRenderer();
    return taken;
}

}  // namespace

struct MediaMovie {
    IGraphBuilder* graph;
    IMediaControl* control;
    IMediaSeeking* seeking;
    IBasicAudio* basicAudio;  // held, not otherwise used
    MovieRenderer* renderer;  // owned by the graph
    REFERENCE_TIME stopPosition;
    int temporaryCopy;           // 1 when fileName is a temporary copy to delete at close
    char fileName[OS_MAX_PATH];  // the name the graph opened
};

namespace {

void ReleaseGraph(MediaMovie* media) {
    IUnknown* interfaces[] = {media->basicAudio, media->seeking, media->control, media->graph};
    for (IUnknown* object : interfaces)
        if (object) object->Release();
    media->basicAudio = nullptr;
    media->seeking = nullptr;
    media->control = nullptr;
    media->graph = nullptr;
    media->renderer = nullptr;
}

HRESULT RenderFileByName(MediaMovie* media) {
    wchar_t wide[OS_MAX_PATH];
    if (!MediaWideFileName(media->fileName, wide, OS_MAX_PATH)) return E_INVALIDARG;
    return media->graph->RenderFile(wide, nullptr);
}

// Copies the file (found through the file operations, archives first) into a new temporary file,
// whose name replaces the one in the record. 0, or -1 with nothing left behind.
int CopyToTemporaryFile(MediaMovie* media, const char* fileName) {
    const FileOps* ops = GetFileOps();
    StreamHandle file = ops->open(fileName, 0, 1, 0);
    if (!file) return -1;
    ops->seek(file, 0, STREAM_SEEK_END);
    int64_t size = ops->tell(file);
    ops->seek(file, 0, STREAM_SEEK_SET);
    void* buffer = ZB_ALLOC(kCopyPieceBytes);
    char temporaryName[OS_MAX_PATH];
    OsFile* copy = buffer ? CreateTempFile(temporaryName) : nullptr;
    if (!copy) {
        FreeMemory(buffer);
        ops->close(file);
        return -1;
    }
    std::strcpy(media->fileName, temporaryName);
    media->temporaryCopy = 1;
    for (int64_t left = size; left > 0;) {
        size_t piece = left < int64_t(kCopyPieceBytes) ? static_cast<size_t>(left) : kCopyPieceBytes;
        size_t read = ops->read(buffer, 1, piece, file);
        if (read == 0 || OsWriteFile(copy, buffer, read) != int64_t(read)) break;
        left -= static_cast<int64_t>(read);
    }
    ops->close(file);
    OsCloseFile(copy);
    FreeMemory(buffer);
    return 0;
}

// Builds the graph; on failure logs the message and leaves nothing made.
int OpenDirectShowMovie(MediaMovie* media, const char* fileName, int* width, int* height) {
    const char* failure = nullptr;
    bool renderFailed = false;
    HRESULT made = S_OK;
    MovieRenderer* renderer = nullptr;
    if (FAILED(MediaCreateFilterGraph(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&media->graph)))) {
        failure = "CLSID_FilterGraph の作成に失敗しました";
    } else if (!(renderer = new (std::nothrow) MovieRenderer(&made)) || FAILED(made) ||
               FAILED(media->graph->AddFilter(renderer, L"MovieRenderer"))) {
        failure = "Could not add renderer filter to graph!";
    } else if (FAILED(media->graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&media->basicAudio)))) {
        failure = "BasicAudio インターフェースの取得に失敗しました";
    } else if (FAILED(media->graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&media->control)))) {
        failure = "IID_IMediaControlインターフェイスの取得に失敗しました";
    } else if (FAILED(media->graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&media->seeking)))) {
        failure = "IID_IMediaSeekingインターフェイスの取得に失敗しました";
    } else if (std::strlen(fileName) >= sizeof(media->fileName)) {
        renderFailed = true;
    } else {
        std::strcpy(media->fileName, fileName);
        if (FAILED(RenderFileByName(media))) {
            renderFailed = true;
            // The graph reads only files of the file system: try a copy of what the file layer finds.
            if (CopyToTemporaryFile(media, fileName) == 0) {
                if (SUCCEEDED(RenderFileByName(media))) renderFailed = false;
            }
        }
    }
    // The graph holds the renderer from AddFilter on; this reference is not needed.
    if (renderer) renderer->Release();
    // A picture whose buffers could not be had is not shown from a null buffer.
    if (!failure && !renderFailed && renderer->width > 0 && !renderer->frameBuffer)
        failure = "メモリの確保に失敗しました in OpenMovie";
    if (!failure && !renderFailed) {
        media->renderer = renderer;
        media->seeking->GetStopPosition(&media->stopPosition);
        if (width) *width = renderer->width;
        if (height) *height = renderer->height;
        return 0;
    }
    ReleaseGraph(media);
    if (media->temporaryCopy) OsDeleteFile(media->fileName);
    media->temporaryCopy = 0;
    if (failure) return WriteLogFormat("%s", failure);
    return WriteLogFormat("ファイル:%s が開けませんでした", fileName);
}

// The current picture as the movie's 24-bit image (the renderer's front buffer).
void PointImageAtFrame(MovieRecord* movie) {
    MovieRenderer* renderer = movie->media->renderer;
    RasterImage& image = movie->mediaImage;
    MakeRGB8PixelLayout(&image.colorData);
    image.width = renderer->width;
    image.height = renderer->height;
    image.pitch = renderer->pitch;
    image.pixels = renderer->frameBuffer;
}

// Sets movie->media and points movie->image at movie->mediaImage, which is filled once the first picture is
// known. -1 after logging why (the table then logs its open error).
int OpenMediaMovie(MovieRecord* movie, const char* fileName, int* width, int* height) {
    auto* media = static_cast<MediaMovie*>(ZB_ALLOC_ZEROED(sizeof(MediaMovie)));
    if (!media) return WriteLog("メモリの確保に失敗しました in OpenMovie");
    movie->mediaImage = RasterImage{};
    if (OpenDirectShowMovie(media, fileName, width, height) != 0) {
        FreeMemory(media);
        return -1;
    }
    movie->media = media;
    PointImageAtFrame(movie);
    movie->image = &movie->mediaImage;
    return 0;
}

// True when a new picture is in movie->mediaImage. At the end of the movie it loops (loop bit of
// movie->playType) or sets stopped and not wanted.
bool UpdateMediaMovie(MovieRecord* movie) {
    MediaMovie* media = movie->media;
    int fresh = media->renderer->TakeNewFrame();
    if (fresh) PointImageAtFrame(movie);
    if (media->seeking && media->control) {
        REFERENCE_TIME position = 0;
        if (SUCCEEDED(media->seeking->GetCurrentPosition(&position)) && position >= media->stopPosition) {
            if (movie->playType & MOVIE_PLAY_LOOP) {
                REFERENCE_TIME start = 0;
                media->seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
                media->control->Run();
            } else {
                movie->playingWanted = 0;
                movie->stopped = 1;
                movie->ended = 1;
            }
        }
    }
    return fresh == 1;
}

void PlayMediaMovie(MovieRecord* movie, int) { movie->media->control->Run(); }

int PauseMediaMovie(MovieRecord* movie) {
    if (!movie->media->control) return -1;
    movie->media->control->Pause();
    return 0;
}

int TellMediaMovie(MovieRecord* movie) {
    MediaMovie* media = movie->media;
    if (!media->seeking) return 0;
    REFERENCE_TIME position = 0;
    if (FAILED(media->seeking->GetCurrentPosition(&position))) return -1;
    return static_cast<int>(position * 0.0001);
}

void CloseMediaMovie(MovieRecord* movie) {
    MediaMovie* media = movie->media;
    if (!media) return;
    // The graph's release ends its threads and destroys the renderer with its buffers.
    ReleaseGraph(media);
    if (media->temporaryCopy) OsDeleteFile(media->fileName);
    movie->mediaImage = RasterImage{};
    FreeMemory(media);
    movie->media = nullptr;
}

int SeekMediaMovie(MovieRecord* movie, int timeMs) {
    MediaMovie* media = movie->media;
    if (!media->seeking) return -1;
    REFERENCE_TIME position = static_cast<REFERENCE_TIME>(timeMs) * 10000;
    return SUCCEEDED(media->seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                  AM_SEEKING_NoPositioning))
               ? 0
               : -1;
}

int GetMediaMovieLength(MovieRecord* movie) {
    MediaMovie* media = movie->media;
    REFERENCE_TIME duration = 0;
    if (!media->seeking || FAILED(media->seeking->GetDuration(&duration)) || duration < 0) return -1;
    return static_cast<int>(duration / 10000);
}

// The volume as the sound's attenuation in hundredths of a decibel.
int SetMediaMovieVolume(MovieRecord* movie, int volume) {
    MediaMovie* media = movie->media;
    return media->basicAudio && SUCCEEDED(media->basicAudio->put_Volume(AttenuationOfVolume(volume))) ? 0 : -1;
}
}  // namespace

const MoviePlayer g_mediaPlayer = {
    OpenMediaMovie, UpdateMediaMovie,    PlayMediaMovie,      PauseMediaMovie, TellMediaMovie,
    SeekMediaMovie, GetMediaMovieLength, SetMediaMovieVolume, CloseMediaMovie,
};
}  // namespace zb
