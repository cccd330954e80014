// star_catcher: a small game on zblib and its C++ classes. An intro movie
// plays until it ends or Space skips it; then stars fall, turning, and the
// basket catches them (Left and Right move it). A caught star rings out on the
// side it was caught and fades away; music streams under it all. Escape or
// closing the window ends the program.
//
//     star_catcher [data folder] [frame count]
//
// The data folder (default ".") holds star.png and basket.png (with alpha),
// catch.wav, music.ogg and intro.ogv. A frame count ends the game after that
// many frames (the install test runs it so, without a display).
#include <zblib.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// DirectInput key codes. [keys] The library's ZB_KEY_* names replace these once they are in.
constexpr int kKeyEscape = 1, kKeySpace = 57, kKeyLeft = 203, kKeyRight = 205;

// The game's texts, Shift-JIS (the library's default encoding). [UTF-8] Once SetStringEncoding is in, the
// start calls SetStringEncoding(ZB_ENCODING_UTF8) and these become plain UTF-8 literals:
// "星をキャッチ！", "スコア", "←→キーで移動　Escで終了", "イントロ（スペースで飛ばす）".
constexpr const char* kTitle = "\x90\xaf\x82\xf0\x83\x4c\x83\x83\x83\x62\x83\x60\x81\x49";
constexpr const char* kScore = "\x83\x58\x83\x52\x83\x41";
constexpr const char* kHelp =
    "\x81\xa9\x81\xa8\x83\x4c\x81\x5b\x82\xc5\x88\xda\x93\xae\x81\x40\x45\x73\x63\x82\xc5\x8f\x49\x97\xb9";
constexpr const char* kIntro =
    "\x83\x43\x83\x93\x83\x67\x83\x8d\x81\x69\x83\x58\x83\x79\x81\x5b\x83\x58\x82\xc5\x94\xf2\x82\xce\x82\xb7"
    "\x81\x6a";

constexpr int kScreenWidth = 640, kScreenHeight = 480;
constexpr int kStarCount = 12;
constexpr int kBasketY = 430;
constexpr int kFadeFrames = 20;

struct Star {
    double x, y, speed, angle, spin, scale;
    int fading;  // frames left of the fade after a catch; 0 while falling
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
    data->star = zb::Graph::Load(path("star.png").c_str());
    data->basket = zb::Graph::Load(path("basket.png").c_str());
    data->chime = zb::Sound::Load(path("catch.wav").c_str(), 4);  // a memory sound that can overlap itself
    SetSoundDataType(3);                                          // the music streams from its file
    data->music = zb::Sound::Load(path("music.ogg").c_str());
    SetSoundDataType(0);
    data->font = zb::Font::Create(nullptr, 20, -1, 2);  // the default face, anti-aliased
    return data->star && data->basket && data->chime && data->music && data->font;
}

// The intro movie, drawn in the middle of the screen until it ends by itself or Space skips it.
// 1 when it ended by itself, 0 when skipped, -1 when the program must end.
int PlayIntro(const std::string& folder, const zb::Font& font, int* frames) {
    zb::Movie intro = zb::Movie::Open((folder + "/intro.ogv").c_str());
    if (!intro) return 1;  // no intro: straight to the game
    int width = 0, height = 0;
    intro.Size(&width, &height);
    intro.Start(1);
    uint32_t white = MakeDisplayColor(255, 255, 255);
    while (ProcessWindowMessages() == 0) {
        // [keys] IsKeyPressed (edge state) replaces IsKeyDown here once it is in: a tap between frames counts.
        if (IsKeyDown(kKeyEscape)) return -1;
        if (IsKeyDown(kKeySpace)) return 0;
        ClearDrawTarget();
        intro.DrawStretched(kScreenWidth / 2 - width, kScreenHeight / 2 - height, kScreenWidth / 2 + width,
                            kScreenHeight / 2 + height);
        font.Draw(10, kScreenHeight - 30, kIntro, white);
        PresentScreen();
        ++*frames;
        if (intro.Ended()) return 1;
    }
    return -1;
}
}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : ".";
    int framesLeft = argc > 2 ? std::atoi(argv[2]) : -1;  // -1: until Escape

    ChangeWindowMode(1);
    SetWindowTitle("zblib star catcher");
    SetScreenSize(kScreenWidth, kScreenHeight);
    SetScreenColorDepth(32);
    // [UTF-8] SetStringEncoding(ZB_ENCODING_UTF8) goes here.
    if (InitializeLibrary() < 0) {
        std::fprintf(stderr, "star_catcher: the library did not start (Log.txt says why)\n");
        return 1;
    }
    int result = 0;
    {
        Data data;
        if (!Load(folder, &data)) {
            std::fprintf(stderr, "star_catcher: the data in %s did not load (Log.txt says why)\n", folder.c_str());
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

            data.music.SetVolume(160);
            data.music.Play(SOUND_PLAY_LOOP);
            Random random;
            Star stars[kStarCount];
            for (int i = 0; i < kStarCount; ++i) Drop(&stars[i], &random, -40.0 - i * 40.0 + 300.0);
            int basketWidth = 0, basketHeight = 0;
            data.basket.Size(&basketWidth, &basketHeight);
            double basketX = kScreenWidth / 2.0;
            int score = 0, frame = 0;
            uint32_t white = MakeDisplayColor(255, 255, 255), sky = MakeDisplayColor(16, 24, 64);
            while (intro >= 0 && framesLeft != 0 && ProcessWindowMessages() == 0 && !IsKeyDown(kKeyEscape)) {
                // [mouse] Once GetMousePosition is in, the basket also follows the mouse when it moves.
                if (IsKeyDown(kKeyLeft)) basketX -= 6;
                if (IsKeyDown(kKeyRight)) basketX += 6;
                basketX = basketX < basketWidth / 2.0 ? basketWidth / 2.0 : basketX;
                basketX = basketX > kScreenWidth - basketWidth / 2.0 ? kScreenWidth - basketWidth / 2.0 : basketX;

                DrawRectangle(0, 0, kScreenWidth, kScreenHeight, sky, 1);
                for (Star& star : stars) {
                    star.angle += star.spin;
                    if (star.fading > 0) {
                        // A caught star grows and fades out.
                        SelectBlendMode(1, 255 * star.fading / kFadeFrames);
                        data.star.DrawRotated(static_cast<int>(star.x), static_cast<int>(star.y),
                                              star.scale * (2.0 - static_cast<double>(star.fading) / kFadeFrames),
                                              star.angle);
                        SelectBlendMode(0, 0);
                        if (--star.fading == 0) Drop(&star, &random, -30);
                        continue;
                    }
                    star.y += star.speed;
                    if (std::fabs(star.y - kBasketY) < 10 && std::fabs(star.x - basketX) < basketWidth / 2.0) {
                        ++score;
                        star.fading = kFadeFrames;
                        // The chime rings out on the side of the screen the star was caught.
                        data.chime.SetPan(static_cast<int>((star.x - kScreenWidth / 2.0) * 255 / (kScreenWidth / 2)));
                        data.chime.Play();
                    } else if (star.y > kScreenHeight + 30) {
                        Drop(&star, &random, -30);
                    }
                    data.star.DrawRotated(static_cast<int>(star.x), static_cast<int>(star.y), star.scale, star.angle);
                }
                data.basket.Draw(static_cast<int>(basketX) - basketWidth / 2, kBasketY - basketHeight / 2);

                char line[64];
                std::snprintf(line, sizeof(line), "%s %d", kScore, score);
                data.font.Draw(10, 8, kTitle, white);
                data.font.Draw(kScreenWidth - 10 - data.font.Width(line), 8, line, white);
                data.font.Draw(10, kScreenHeight - 28, kHelp, white);
                PresentScreen();
                ++frame;
                if (framesLeft > 0) --framesLeft;
            }
            data.music.Stop();
            std::printf("star_catcher: %d frames, %d stars caught, basket at %d\n", frame, score,
                        static_cast<int>(basketX));
        }
    }  // the graphs, sounds and font are released here, before the library ends
    TerminateLibrary();
    return result;
}
