// Starting and ending input: the DirectInput 7 and 8 attempts, which fail on
// this platform as a missing COM class does (0x80040154), then the Win32 path
// with the joystick count from the window system.
#include "input/input_system.h"

#include <cstring>

#include "core/hooks.h"
#include "core/log.h"
#include "input/input_events.h"
#include "platform/window/window.h"

namespace zb {
using namespace win32;

InputState g_input;

namespace {
constexpr uint32_t REGDB_E_CLASSNOTREG = 0x80040154u;

// CoCreateInstance of the DirectInput object of this version: no such class is registered here.
void* CreateDirectInputObject(int, uint32_t* error) {
    *error = REGDB_E_CLASSNOTREG;
    return nullptr;
}

int CountJoysticks() {
    int count = 0;
    JOYCAPSA caps;
    while (count < MAX_PADS && joyGetDevCapsA(static_cast<uintptr_t>(count), &caps, sizeof(caps)) == JOYERR_NOERROR)
        count += 1;
    return count;
}

const InputHooks kInputHooks = {ReacquireInputDevices, TerminateInput, BeginInputFrame};
}  // namespace

const InputState& GetInputState() { return g_input; }

int InitializeInput() {
    if (g_input.initialised || g_input.initialising) return 0;
    int noDirectInput = g_input.noDirectInput;
    memset(&g_input, 0, sizeof(g_input));
    g_input.noDirectInput = noDirectInput;
    g_input.initialising = 1;

    bool indented = false;
    if (!g_input.noDirectInput) {
        WriteLog("DirectInput関係初期化処理\n");
        LogIndent();
        indented = true;
        uint32_t error = 0;
        WriteLog("DirectInput7 の取得中... ");
        if (!CreateDirectInputObject(7, &error)) {
            WriteLog("取得に失敗。\n");
            WriteLogFormat("エラーコード 0x%x\n", error);
        }
        WriteLog("DirectInput8 の取得を試みます...");
        if (!CreateDirectInputObject(8, &error)) WriteLog("取得に失敗。");
    }

    WriteLog("DirectInput を使用しません。\n");
    if (indented) LogUnindent();  // a later start comes straight here, without the opening indent
    g_input.noDirectInput = 1;
    LogIndent();
    g_input.joysticksFound = CountJoysticks();
    WriteLogFormat("パッドの数は %d 個です\n", g_input.joysticksFound);
    LogUnindent();
    g_input.initialised = 2;
    WriteLog("入力関連の初期化をしました\n");
    g_input.padCount = MAX_PADS;  // the Win32 joystick ids are all tried when pads are read
    zb::StartInputEvents();
    g_hooks.input = &kInputHooks;
    g_input.initialising = 0;
    return 0;
}

int TerminateInput() {
    if (!g_input.initialised) return 0;
    if (g_input.initialised == 2)
        WriteLog("入力関連の終了処理... 完了\n");
    else
        WriteLog("DirectInput 関連の終了処理... 完了\n");
    g_input.initialised = 0;
    zb::StopInputEvents();
    g_hooks.input = nullptr;
    return 0;
}

int ReacquireInputDevices() { return 0; }  // nothing to take again without DirectInput

int SetupJoypads() { return g_input.initialised == 1 ? 0 : -1; }
int ReleaseJoypads() { return g_input.initialised == 1 ? 0 : -1; }

void ClearCharacterBuffers() {}  // no key-input handle is ever made, so there is nothing buffered

}  // namespace zb
