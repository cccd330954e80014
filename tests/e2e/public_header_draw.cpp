// A program written against the public header alone: it draws "picture.png" at (100, 60) every frame
// until Escape, so that the end-to-end test can compare the window's pixels with the file's.
// Exit code 0, or 1 when the library or the picture fails.
#include "zblib.h"

int main() {
    ChangeWindowMode(1);
    SetWindowTitle("PublicHeaderDraw");
    if (InitializeLibrary() < 0) return 1;
    SelectDrawTarget(-2);
    int picture = LoadGraphFromFile("picture.png", 0, 0, 0);
    if (picture == -1) {
        TerminateLibrary();
        return 1;
    }
    while (ProcessWindowMessages() == 0 && !IsKeyDown(1)) {
        ClearDrawTarget();
        BlitGraph(100, 60, picture, 0);
        PresentScreen();
    }
    TerminateLibrary();
    return 0;
}
