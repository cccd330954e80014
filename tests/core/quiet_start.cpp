// A program that starts and ends the library, written against the public header alone: "windowless" asks
// for no window at all, "window" for the usual one. Exit code 0 when the library started, 1 when not.
#include <cstring>

#include "zblib.h"

int main(int argc, char** argv) {
    bool windowless = argc > 1 && strcmp(argv[1], "windowless") == 0;
    if (windowless) SetWindowlessMode(1);
    ChangeWindowMode(1);
    if (InitializeLibrary() < 0) return 1;
    TerminateLibrary();
    return 0;
}
