// sprite_demo: a small game-like program on zblib. It opens a window, loads a
// sprite from an image file and bounces it around the screen; the arrow keys
// push it, Escape or closing the window ends the program.
//
//     sprite_demo [image file] [frame count]
//
// The image file is "sprite.png" unless given; a frame count ends the program
// after that many frames (the install test runs it so, without a display).
#include <zblib.h>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kKeyEscape = 1, kKeyUp = 200, kKeyLeft = 203, kKeyRight = 205, kKeyDown = 208;

struct Sprite {
    int graph;
    int width, height;
    int x, y;
    int dx, dy;
};

// One step of the sprite: the arrow keys push it, the screen's edges bounce it.
void Move(Sprite* sprite, int screenWidth, int screenHeight) {
    if (IsKeyDown(kKeyLeft)) sprite->dx -= 1;
    if (IsKeyDown(kKeyRight)) sprite->dx += 1;
    if (IsKeyDown(kKeyUp)) sprite->dy -= 1;
    if (IsKeyDown(kKeyDown)) sprite->dy += 1;
    sprite->x += sprite->dx;
    sprite->y += sprite->dy;
    if (sprite->x < 0 || sprite->x > screenWidth - sprite->width) {
        sprite->dx = -sprite->dx;
        sprite->x += 2 * sprite->dx;
    }
    if (sprite->y < 0 || sprite->y > screenHeight - sprite->height) {
        sprite->dy = -sprite->dy;
        sprite->y += 2 * sprite->dy;
    }
}
}  // namespace

int main(int argc, char** argv) {
    const char* imageFile = argc > 1 ? argv[1] : "sprite.png";
    int framesLeft = argc > 2 ? std::atoi(argv[2]) : -1;  // -1: until Escape

    ChangeWindowMode(1);
    SetWindowTitle("zblib sprite demo");
    if (InitializeLibrary() < 0) {
        std::fprintf(stderr, "sprite_demo: the library did not start (Log.txt says why)\n");
        return 1;
    }
    Sprite sprite{LoadGraphFromFile(imageFile, 0, 0, 0), 0, 0, 0, 0, 3, 2};
    if (sprite.graph < 0 || QueryGraphSize(sprite.graph, &sprite.width, &sprite.height) != 0) {
        std::fprintf(stderr, "sprite_demo: %s did not load (Log.txt says why)\n", imageFile);
        TerminateLibrary();
        return 1;
    }

    int screenWidth = 640, screenHeight = 480;
    GetScreenSize(&screenWidth, &screenHeight);
    sprite.x = (screenWidth - sprite.width) / 2;
    sprite.y = (screenHeight - sprite.height) / 2;
    SelectDrawTarget(-2);
    int frame = 0;
    while (framesLeft != 0 && ProcessWindowMessages() == 0 && !IsKeyDown(kKeyEscape)) {
        ClearDrawTarget();
        BlitGraph(sprite.x, sprite.y, sprite.graph, 1);
        DrawFormattedText(0, 0, MakeDisplayColor(255, 255, 255), "frame %d", frame);
        PresentScreen();
        Move(&sprite, screenWidth, screenHeight);
        ++frame;
        if (framesLeft > 0) --framesLeft;
    }
    TerminateLibrary();
    std::printf("sprite_demo: %d frames\n", frame);
    return 0;
}
