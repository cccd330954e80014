// Raw input: what the window back end reports, at the moment it reports it
// (inside PeekMessageA), before any message is queued or dispatched. The
// input subsystem keeps key and button edges and typed text from these, so a
// tap shorter than a frame is never lost, and reads the pads here.
#pragma once

#include <cstdint>

#include "platform/window/window.h"

namespace zb {
using win32::HWND;

// One observer at a time (the input subsystem); every call comes on the window thread.
struct RawInputObserver {
    void (*key)(int virtualKey, int down);  // a specific key (VK_LSHIFT, not VK_SHIFT); repeats are not reported
    void (*text)(const char* utf8);         // typed characters, UTF-8
    void (*mouseMove)(HWND window, int clientX, int clientY);
    void (*mouseButton)(int button, int down);  // 0 left, 1 right, 2 middle
    void (*mouseWheel)(int steps);              // positive: turned away from the user
    // A pad's button as it changes (slot 0..15, button 0..31), so a press shorter than a frame is seen too.
    void (*padButton)(int slot, int button, int down);
};
// Null: nobody listens.
void SetRawInputObserver(const RawInputObserver* observer);

// Back ends report through these.
void ReportRawKey(int virtualKey, int down);
void ReportRawText(const char* utf8);
void ReportRawMouseMove(HWND window, int clientX, int clientY);
void ReportRawMouseButton(int button, int down);
void ReportRawMouseWheel(int steps);
void ReportRawPadButton(int slot, int button, int down);

constexpr int PAD_SLOTS = 16;
constexpr int PAD_AXES = 6;  // left x, left y, right x, right y, left trigger, right trigger
constexpr int PAD_BUTTONS = 32;

// A pad as the system reports it: axes -32768..32767 (triggers 0..32767), buttons as bits, the hat in
// hundredths of a degree clockwise from up (-1 centred). A plugged pad keeps its slot until unplugged.
struct PadReading {
    int connected;
    int16_t axes[PAD_AXES];
    uint32_t buttons;
    int hat;
    char name[64];
};
// Fills all PAD_SLOTS slots (hot-plugging is seen here); the number of connected pads.
int ReadPads(PadReading pads[PAD_SLOTS]);

}  // namespace zb

namespace zb::win32 {

// ---------------------------------------------------------------- headless injection (see window.h)
// Typed text (UTF-8), mouse buttons (0 left, 1 right, 2 middle) and the wheel, as a user would.
void HeadlessTypeText(const char* utf8);
void HeadlessPressMouseButton(int button);
void HeadlessReleaseMouseButton(int button);
void HeadlessTurnMouseWheel(int steps);
// A pad plugged in: its slot (the lowest free one), or -1 when all are taken.
int HeadlessPlugPad(const char* name);
void HeadlessUnplugPad(int slot);
void HeadlessSetPadAxis(int slot, int axis, int value);
void HeadlessSetPadButton(int slot, int button, int down);
void HeadlessSetPadHat(int slot, int hundredthsOfDegree);

}  // namespace zb::win32
