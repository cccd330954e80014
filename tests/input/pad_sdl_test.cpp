// Pads on the SDL back end, through SDL's virtual joystick: a game controller
// plugged in while the library runs is found at the next frame, its stick and
// buttons are read, and unplugging it frees its number.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>

#include "tests/window/window_test_support.h"
#include "zblib.h"

namespace zb {
using namespace win32;

namespace {
// Before the tests' main picks the headless back end: this program runs on SDL (with its dummy video driver).
const int kUseSdl = [] { return setenv("ZBLIB_WINDOW", "sdl", 1); }();

using SdlPads = LibraryWindowTest;

int ConnectedPads() {
    int mask = 0;
    for (int pad = 0; pad < ZB_MAX_PADS; ++pad) mask |= IsPadConnected(pad) << pad;
    return mask;
}
}  // namespace

TEST_F(SdlPads, AControllerPluggedInWhileRunningIsRead) {
    ASSERT_EQ(kUseSdl, 0);
    ASSERT_EQ(StartWindowed(), 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    ProcessWindowMessages();
    int before = ConnectedPads();  // a machine may have pads of its own
    int countBefore = GetPadCount();

    SDL_VirtualJoystickDesc description{};
    description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    description.naxes = SDL_CONTROLLER_AXIS_MAX;
    description.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    description.name = "zblib virtual pad";
    int device = SDL_JoystickAttachVirtualEx(&description);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* joystick = SDL_JoystickOpen(device);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);

    ProcessWindowMessages();
    EXPECT_EQ(GetPadCount(), countBefore + 1);
    int added = ConnectedPads() & ~before;
    ASSERT_NE(added, 0);
    int pad = __builtin_ctz(static_cast<unsigned>(added));
    EXPECT_EQ(GetPadAxis(pad, ZB_PAD_AXIS_LEFT_X), 1000);
    EXPECT_EQ(GetPadAxis(pad, ZB_PAD_AXIS_LEFT_Y), -1000);
    EXPECT_EQ(GetPadAxis(pad, ZB_PAD_AXIS_RIGHT_X), 0);
    EXPECT_EQ(IsPadButtonDown(pad, SDL_CONTROLLER_BUTTON_A), 1);
    EXPECT_EQ(IsPadButtonPressed(pad, SDL_CONTROLLER_BUTTON_A), 1);
    EXPECT_EQ(IsPadButtonDown(pad, SDL_CONTROLLER_BUTTON_B), 0);
    EXPECT_EQ(GetPadHat(pad), 9000);

    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 0);
    ProcessWindowMessages();
    EXPECT_EQ(IsPadButtonReleased(pad, SDL_CONTROLLER_BUTTON_A), 1);
    ProcessWindowMessages();
    EXPECT_EQ(IsPadButtonPressed(pad, SDL_CONTROLLER_BUTTON_A), 0) << "no edge twice";
    EXPECT_EQ(IsPadButtonReleased(pad, SDL_CONTROLLER_BUTTON_A), 0);

    // A press shorter than a frame, between two updates of the virtual pad's state.
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 1);
    SDL_JoystickUpdate();
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, 0);
    ProcessWindowMessages();
    EXPECT_EQ(IsPadButtonDown(pad, SDL_CONTROLLER_BUTTON_B), 0);
    EXPECT_EQ(IsPadButtonPressed(pad, SDL_CONTROLLER_BUTTON_B), 1);
    EXPECT_EQ(IsPadButtonReleased(pad, SDL_CONTROLLER_BUTTON_B), 1);
    ProcessWindowMessages();
    EXPECT_EQ(IsPadButtonPressed(pad, SDL_CONTROLLER_BUTTON_B), 0);

    SDL_JoystickClose(joystick);
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0) << SDL_GetError();
    ProcessWindowMessages();
    EXPECT_EQ(IsPadConnected(pad), 0);
    EXPECT_EQ(GetPadCount(), countBefore);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

}  // namespace zb
