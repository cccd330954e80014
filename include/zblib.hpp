// zblib for C++: move-only classes that own a graph, a font, a sound or a movie
// graph and release it when they go out of scope. Include this header alone
// (it includes "zblib.h"); the flat functions stay the library's base and
// every member here is one inline call of them.
//
// Each class is its own type: a Font is never taken where a Graph is wanted,
// and an int becomes one only explicitly. Constructing from an int handle
// takes ownership of it; handle() reads it; release() gives it back to the
// caller without releasing it. A class holding no handle holds -1.
#pragma once

#include <utility>

#include "zblib.h"

namespace zb {
// The classes' own namespace (inline: they are named zb::Graph and so on), so that they never share a name
// with anything else of the library's.
inline namespace handle_classes {

// What the four classes share: one int, moved and never copied, released once by Release(int).
template <int (*Release)(int)>
class OwnedHandle {
public:
    OwnedHandle() noexcept = default;
    explicit OwnedHandle(int handle) noexcept : handle_(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { reset(); }

    int handle() const noexcept { return handle_; }
    // Gives the handle up without releasing it: the caller owns it now.
    int release() noexcept { return std::exchange(handle_, -1); }
    // Releases the handle held (if any) and takes `handle`.
    void reset(int handle = -1) noexcept {
        int old = std::exchange(handle_, handle);
        if (old >= 0) Release(old);
    }
    // True while a handle is held (a failed creation holds -1).
    explicit operator bool() const noexcept { return handle_ >= 0; }

private:
    int handle_ = -1;
};

// A graph: an image the library draws.
class Graph : public OwnedHandle<ReleaseGraph> {
public:
    using OwnedHandle::OwnedHandle;
    // An image file (BMP, JPEG, PNG, TGA, DDS, raw BGRA); empty when it did not load.
    static Graph Load(const char* fileName) { return Graph(LoadGraphFromFile(fileName, 0, 0, 0)); }
    // A part of another graph, sharing its pixels.
    static Graph Derive(const Graph& source, int x, int y, int width, int height) {
        return Graph(DeriveGraph(x, y, width, height, source.handle()));
    }
    int Size(int* width, int* height) const { return QueryGraphSize(handle(), width, height); }
    int Draw(int x, int y, bool transparent = true) const { return BlitGraph(x, y, handle(), transparent); }
    // Turned (radians, clockwise) and scaled about its centre, which lands on (x, y).
    int DrawRotated(int x, int y, double scale, double angle, bool transparent = true) const {
        return DrawGraphRotated(x, y, scale, angle, handle(), transparent);
    }
    int DrawRotated(double x, double y, double centerX, double centerY, double scaleX, double scaleY, double angle,
                    bool transparent = true, bool mirrorX = false, bool mirrorY = false) const {
        return DrawGraphRotatedEx(x, y, centerX, centerY, scaleX, scaleY, angle, handle(), transparent, mirrorX,
                                  mirrorY);
    }
};

// A font handle: a face, size, thickness and type with its glyph cache.
class Font : public OwnedHandle<DeleteFontHandle> {
public:
    using OwnedHandle::OwnedHandle;
    // -1 for a setting means its default; faceName null or "" the default face.
    static Font Create(const char* faceName, int size = -1, int thickness = -1, int fontType = -1) {
        return Font(CreateFontToHandle(faceName, size, thickness, fontType));
    }
    int Draw(int x, int y, const char* text, uint32_t color, uint32_t edgeColor = 0) const {
        return DrawTextWithFont(x, y, text, color, handle(), edgeColor);
    }
    int Width(const char* text) const { return GetTextWidthWithFont(text, -1, handle()); }
};

// A memory or stream sound (as SetSoundDataType says when it loads).
class Sound : public OwnedHandle<DeleteSound> {
public:
    using OwnedHandle::OwnedHandle;
    static Sound Load(const char* fileName, int bufferCount = 1) {
        return Sound(LoadSoundFile(fileName, bufferCount, -1));
    }
    int Play(int playType = SOUND_PLAY_BACK, bool fromTheTop = true) const {
        return PlaySoundByHandle(handle(), playType, fromTheTop);
    }
    int Stop() const { return StopSoundByHandle(handle()); }
    bool Playing() const { return CheckSoundPlaying(handle()) == 1; }
    int SetVolume(int volume) const { return SetSoundVolume(handle(), volume); }
    int Volume() const { return GetSoundVolume(handle()); }
    int SetPan(int pan) const { return SetSoundPan(handle(), pan); }
    int Pan() const { return GetSoundPan(handle()); }
    int SetFrequency(int frequency) const { return SetSoundFrequency(handle(), frequency); }
    int Frequency() const { return GetSoundFrequency(handle()); }
    int LengthMs() const { return GetSoundLengthMs(handle()); }
    int TimeMs() const { return GetSoundTime(handle()); }
    int SetTimeMs(int timeMs) const { return SetSoundTime(handle(), timeMs); }
};

// A movie graph: drawing it shows the frame its clock selects.
class Movie : public OwnedHandle<ReleaseGraph> {
public:
    using OwnedHandle::OwnedHandle;
    static Movie Open(const char* fileName) { return Movie(OpenMovieGraph(fileName, 0)); }
    // playType 1 once, 3 in a loop, -1 the last one.
    int Start(int playType = 1) const { return StartMovieGraph(handle(), playType, 0); }
    int Pause() const { return PauseMovieGraph(handle()); }
    int Resume() const { return ResumeMovieGraph(handle()); }
    int Seek(int timeMs) const { return SeekMovieToGraph(handle(), timeMs); }
    int TellMs() const { return TellMovieToGraph(handle()); }
    int LengthMs() const { return GetMovieLengthToGraph(handle()); }
    // True once a movie played once has run to its end by itself.
    bool Ended() const { return CheckMovieEndedToGraph(handle()) == 1; }
    int SetVolume(int volume) const { return SetMovieVolumeToGraph(handle(), volume); }
    int Volume() const { return GetMovieVolumeToGraph(handle()); }
    int Size(int* width, int* height) const { return QueryGraphSize(handle(), width, height); }
    int Draw(int x, int y) const { return BlitGraph(x, y, handle(), 0); }
    int DrawStretched(int x1, int y1, int x2, int y2) const { return StretchBlitGraph(x1, y1, x2, y2, handle(), 0); }
};

// Drawing into a drawable graph (made after SetCreateDrawableGraph(1)) instead of the screen.
inline int SelectDrawTarget(const Graph& target) { return ::SelectDrawTarget(target.handle()); }

}  // namespace handle_classes
}  // namespace zb
