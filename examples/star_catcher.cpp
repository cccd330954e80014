// star_catcher: a small game on zblib and its C++ classes, every string in
// UTF-8. An intro movie plays until it ends by itself, or Space, Return, a
// click or a pad's first button skips it (holding Right fast-forwards it, the
// wheel sets its volume). Then stars fall, turning, and the basket catches
// them: the arrow keys, the mouse, a pad's stick or hat move it, Shift or the
// pad's second button hurries it; holding Space or the right mouse button
// slows the stars down. A caught star rings out on the side it was caught,
// higher for a smaller star, and pops. Music streams under it all; the wheel
// or typing "+" and "-" set its volume. Return, a click or the pad's Start
// button pauses, R starts again, Escape or closing the window ends the
// program.
//
//     star_catcher [data folder] [frame count]
//
// The data folder (default ".") holds star.png and basket.png (with alpha),
// catch.wav, music.ogg and intro.ogv. A frame count ends the game after that
// many frames (the install test runs it so, without a display).
#include <zblib.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
constexpr const char* kWindowTitle = "zblib star catcher ★";
constexpr const char* kTitle = "星をキャッチ！";
constexpr const char* kScore = "スコア";
constexpr const char* kHelp = "←→キーかマウスで移動　Enterで一時停止　Escで終了";
constexpr const char* kIntro = "イントロ（スペースで飛ばす）";
constexpr const char* kPaused = "一時停止中";

constexpr int kScreenWidth = 640, kScreenHeight = 480;
constexpr int kStarCount = 12;
constexpr int kBasketY = 430;
constexpr int kFadeFrames = 20;
constexpr int kPadSkip = 0, kPadHurry = 1, kPadStart = 7;  // a game controller's A, B and Start

struct Star {
    double x, y, speed, angle, spin, scale;
    int fading;  // frames left of the pop after a catch; 0 while falling
};

// A small fixed-seed generator: every run falls the same way.
struct Random {
    unsigned state = 12345;
    double Next() {  // 0 to 1
        state = state * 1103515245u + 12345u;
        return static_cast<double>((state >> 8) & 0xFFFF) / 65535.0;
    }
};

void Drop(Star* star, Random* random, double top) {
    star->x = 20 + random->Next() * (kScreenWidth - 40);
    star->y = top;
    star->speed = 1.5 + random->Next() * 2.5;
    star->angle = random->Next() * 6.28;
    star->spin = 0.03 + random->Next() * 0.08;
    star->scale = 0.7 + random->Next() * 0.8;
    star->fading = 0;
}

struct Data {
    zb::Graph star, basket;
    zb::Sound chime, music;
    zb::Font font;
};

bool Load(const std::string& folder, Data* data) {
    auto path = [&](const char* name) { return folder + "/" + name; };
    if (!(data->star = zb::Graph::Load(path("star.png").c_str()))) return false;
    if (!(data->basket = zb::Graph::Load(path("basket.png").c_str()))) return false;
    // A memory sound that can overlap itself.
    if (!(data->chime = zb::Sound::Load(path("catch.wav").c_str(), 4))) return false;
    SetSoundDataType(3);  // the music streams from its file
    data->music = zb::Sound::Load(path("music.ogg").c_str());
    SetSoundDataType(0);
    if (!data->music) return false;
    data->font = zb::Font::Create(nullptr, 20, -1, 2);  // the default face, anti-aliased
    return static_cast<bool>(data->font);
}

// The first pad plugged in, or -1.
int FirstPad() {
    if (GetPadCount() == 0) return -1;
    for (int pad = 0; pad < ZB_MAX_PADS; ++pad)
        if (IsPadConnected(pad)) return pad;
    return -1;
}

// The volume after the wheel's notches and any "+" or "-" typed, 16 a step.
int AdjustedVolume(int volume, bool typing) {
    volume += 16 * GetMouseWheelSteps();
    char typed[8];
    while (typing && GetTypedCharacter(typed, sizeof(typed)) > 0) {
        if (std::string(typed) == "+") volume += 16;
        if (std::string(typed) == "-") volume -= 16;
    }
    return std::clamp(volume, 0, 255);
}

// The intro movie, drawn in the middle of the screen with its progress until it ends by itself or is skipped.
// 1 when it ended by itself, 0 when skipped, -1 when the program must end.
int PlayIntro(const std::string& folder, const zb::Font& font, int* frames) {
    zb::Movie intro = zb::Movie::Open((folder + "/intro.ogv").c_str());
    if (!intro) return 1;  // no intro: straight to the game
    int width = 0, height = 0;
    intro.Size(&width, &height);
    int length = intro.LengthMs();
    intro.Start(1);
    uint32_t white = MakeDisplayColor(255, 255, 255), grey = MakeDisplayColor(96, 96, 96);
    while (ProcessWindowMessages() == 0) {
        int pad = FirstPad();
        if (IsKeyPressed(ZB_KEY_ESCAPE)) return -1;
        // Keys act as they go down (a tap between two frames counts); a click or a pad's button as it is let go.
        if (IsKeyPressed(ZB_KEY_SPACE) || IsKeyPressed(ZB_KEY_RETURN) || IsMouseButtonReleased(ZB_MOUSE_LEFT) ||
            IsPadButtonReleased(pad, kPadSkip))
            return 0;
        // Holding Right fast-forwards: paused, moved on a fifth of a second a frame, played on when let go.
        if (IsKeyPressed(ZB_KEY_RIGHT)) intro.Pause();
        if (IsKeyDown(ZB_KEY_RIGHT)) intro.Seek(intro.TellMs() + 200);
        if (IsKeyReleased(ZB_KEY_RIGHT)) intro.Resume();
        intro.SetVolume(AdjustedVolume(intro.Volume(), false));
        ClearDrawTarget();
        intro.DrawStretched(kScreenWidth / 2 - width, kScreenHeight / 2 - height, kScreenWidth / 2 + width,
                            kScreenHeight / 2 + height);
        int shown = length > 0 ? 2 * width * std::clamp(intro.TellMs(), 0, length) / length : 0;
        DrawRectangle(kScreenWidth / 2 - width, kScreenHeight / 2 + height + 8, kScreenWidth / 2 + width,
                      kScreenHeight / 2 + height + 12, grey, 1);
        DrawRectangle(kScreenWidth / 2 - width, kScreenHeight / 2 + height + 8, kScreenWidth / 2 - width + shown,
                      kScreenHeight / 2 + height + 12, white, 1);
        font.Draw(10, kScreenHeight - 30, kIntro, white);
        PresentScreen();
        ++*frames;
        if (intro.Ended()) return 1;
    }
    return -1;
}

struct Game {
    Random random;
    Star stars[kStarCount];
    double basketX = kScreenWidth / 2.0;
    int score = 0;
    bool paused = false;
    int mouseX = -1, mouseY = -1;  // where the mouse was last frame
    int lastPan = 0;
};

void Restart(Game* game) {
    game->random = Random();
    for (int i = 0; i < kStarCount; ++i) Drop(&game->stars[i], &game->random, -40.0 - i * 40.0 + 300.0);
    game->score = 0;
}

// The basket moves by keys, pad and mouse (when it moved), within the screen. pace: the display's frame
// rate against 60.
void MoveBasket(Game* game, int basketWidth, double pace) {
    int pad = FirstPad();
    double step = (IsKeyDown(ZB_KEY_LSHIFT) || IsKeyDown(ZB_KEY_RSHIFT) || IsPadButtonDown(pad, kPadHurry) ? 12 : 6);
    step *= pace;
    if (IsKeyDown(ZB_KEY_LEFT)) game->basketX -= step;
    if (IsKeyDown(ZB_KEY_RIGHT)) game->basketX += step;
    game->basketX += step * GetPadAxis(pad, ZB_PAD_AXIS_LEFT_X) / 1000.0;
    int hat = GetPadHat(pad);  // hundredths of a degree clockwise from up
    if (hat > 0 && hat < 18000) game->basketX += step;
    if (hat > 18000) game->basketX -= step;
    int x = 0, y = 0;
    GetMousePosition(&x, &y);
    if ((x != game->mouseX || y != game->mouseY) && game->mouseX >= 0) game->basketX = x;
    game->mouseX = x;
    game->mouseY = y;
    game->basketX = std::clamp(game->basketX, basketWidth / 2.0, kScreenWidth - basketWidth / 2.0);
}

void UpdateAndDrawStars(Game* game, const Data& data, int chimeRate, double pace) {
    if (IsKeyDown(ZB_KEY_SPACE) || IsMouseButtonDown(ZB_MOUSE_RIGHT)) pace /= 2;  // slow motion while held
    for (Star& star : game->stars) {
        if (!game->paused) star.angle += star.spin * pace;
        if (star.fading > 0) {
            // A caught star pops: wider than tall, turning about its middle, fading out.
            double grown = 2.0 - static_cast<double>(star.fading) / kFadeFrames;
            SelectBlendMode(1, 255 * star.fading / kFadeFrames);
            data.star.DrawRotated(star.x, star.y, 16, 16, star.scale * grown * 1.3, star.scale * grown, star.angle);
            SelectBlendMode(0, 0);
            if (!game->paused && --star.fading == 0) Drop(&star, &game->random, -30);
            continue;
        }
        if (!game->paused) star.y += star.speed * pace;
        int basketWidth = 0;
        data.basket.Size(&basketWidth, nullptr);
        if (std::fabs(star.y - kBasketY) < 10 && std::fabs(star.x - game->basketX) < basketWidth / 2.0) {
            ++game->score;
            star.fading = kFadeFrames;
            // The chime rings out on the side of the screen the star was caught, higher for a smaller star.
            data.chime.SetPan(static_cast<int>((star.x - kScreenWidth / 2.0) * 255 / (kScreenWidth / 2)));
            data.chime.SetFrequency(static_cast<int>(chimeRate / star.scale));
            game->lastPan = data.chime.Pan();
            data.chime.Play();
        } else if (star.y > kScreenHeight + 30) {
            Drop(&star, &game->random, -30);
        }
        data.star.DrawRotated(static_cast<int>(star.x), static_cast<int>(star.y), star.scale, star.angle);
    }
}

// The game until Escape, the window's close or the frame count; the number of frames it ran.
int PlayGame(const Data& data, int framesLeft, double pace) {
    Game game;
    Restart(&game);
    int basketWidth = 0, basketHeight = 0;
    data.basket.Size(&basketWidth, &basketHeight);
    int chimeRate = data.chime.Frequency();
    int startVolume = 160;
    data.music.SetVolume(startVolume);
    data.music.Play(SOUND_PLAY_LOOP);
    ClearTypedCharacters();  // what was typed during the intro is not for the game
    SetMouseCursorVisible(0);
    uint32_t white = MakeDisplayColor(255, 255, 255), sky = MakeDisplayColor(16, 24, 64);
    int frame = 0;
    while (framesLeft != 0 && ProcessWindowMessages() == 0 && !IsKeyPressed(ZB_KEY_ESCAPE)) {
        int pad = FirstPad();
        if (IsKeyPressed(ZB_KEY_RETURN) || IsMouseButtonPressed(ZB_MOUSE_LEFT) || IsPadButtonPressed(pad, kPadStart)) {
            game.paused = !game.paused;
            if (game.paused)
                data.music.Stop();
            else
                data.music.Play(SOUND_PLAY_LOOP, false);  // on from where it stopped
            SetMouseCursorVisible(game.paused ? 1 : 0);
        }
        if (IsKeyPressed(ZB_KEY_R)) {
            Restart(&game);
            data.music.SetTimeMs(0);
        }
        data.music.SetVolume(AdjustedVolume(data.music.Volume(), true));
        if (!game.paused) MoveBasket(&game, basketWidth, pace);

        DrawRectangle(0, 0, kScreenWidth, kScreenHeight, sky, 1);
        UpdateAndDrawStars(&game, data, chimeRate, pace);
        data.basket.Draw(static_cast<int>(game.basketX) - basketWidth / 2, kBasketY - basketHeight / 2);
        char line[64];
        std::snprintf(line, sizeof(line), "%s %d", kScore, game.score);
        data.font.Draw(10, 8, kTitle, white);
        data.font.Draw(kScreenWidth - 10 - data.font.Width(line), 8, line, white);
        data.font.Draw(10, kScreenHeight - 28, kHelp, white);
        if (game.paused) {
            // Where the music stopped, in seconds of its length.
            std::snprintf(line, sizeof(line), "%s  ♪ %.1f / %.1f", kPaused, data.music.TimeMs() / 1000.0,
                          data.music.LengthMs() / 1000.0);
            data.font.Draw((kScreenWidth - data.font.Width(line)) / 2, 220, line, white);
        }
        PresentScreen();
        ++frame;
        if (framesLeft > 0) --framesLeft;
    }
    data.music.Stop();
    SetMouseCursorVisible(1);
    std::printf("star_catcher: %d frames, %d stars caught, basket at %d, music volume %d (from %d), last pan %d\n",
                frame, game.score, static_cast<int>(game.basketX), data.music.Volume(), startVolume, game.lastPan);
    return frame;
}
}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : ".";
    int framesLeft = argc > 2 ? std::atoi(argv[2]) : -1;  // -1: until Escape

    SetStringEncoding(ZB_ENCODING_UTF8);  // every string here is UTF-8, the error texts too
    SetLogUtf8(1);                        // and so is Log.txt
    ChangeWindowMode(1);
    SetWindowTitle(kWindowTitle);
    SetScreenSize(kScreenWidth, kScreenHeight);
    SetScreenColorDepth(32);
    SetPadDeadZone(0.2);
    if (InitializeLibrary() < 0) {
        std::fprintf(stderr, "star_catcher: the library did not start: %s\n", GetLastErrorMessage());
        return 1;
    }
    // The game moves by the frame; on a faster display each frame moves less.
    int refreshRate = GetDisplayRefreshRate();
    double pace = refreshRate > 0 ? std::clamp(60.0 / refreshRate, 0.25, 2.0) : 1.0;
    std::printf("star_catcher: %s texts, display at %d Hz, %d pads\n",
                GetStringEncoding() == ZB_ENCODING_UTF8 ? "UTF-8" : "Shift-JIS", refreshRate, GetPadCount());
    int result = 0;
    {
        Data data;
        if (!Load(folder, &data)) {
            std::fprintf(stderr, "star_catcher: the data in %s did not load: %s\n", folder.c_str(),
                         GetLastErrorMessage());
            result = 1;
        } else {
            SelectDrawTarget(-2);
            int frames = 0;
            int intro = PlayIntro(folder, data.font, &frames);
            std::printf("star_catcher: intro %s after %d frames\n",
                        intro == 1   ? "ended by itself"
                        : intro == 0 ? "skipped"
                                     : "left",
                        frames);
            if (intro >= 0) PlayGame(data, framesLeft, pace);
        }
    }  // the graphs, sounds and font are released here, before the library ends
    TerminateLibrary();
    return result;
}
