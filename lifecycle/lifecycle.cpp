// The start and end sequences and the three locked public functions.
#include "lifecycle/lifecycle.h"

#include <cstdio>

#include "core/clock.h"
#include "core/error_text.h"
#include "core/hooks.h"
#include "core/library_lock.h"
#include "core/log.h"
#include "core/main_window.h"
#include "core/memory.h"
#include "core/system_state.h"
#include "file/file_system.h"
#include "font/font_subsystem.h"
#include "graphics/graphics_system.h"
#include "image/image_system.h"
#include "input/input_system.h"
#include "movie/movie_system.h"
#include "platform/os/os.h"
#include "sound/sound_system.h"
#include "zblib.h"

namespace zb {
using namespace win32;

namespace {
// The window is made before graphics start, so it reads the requested screen mode from their settings.
void RequestedScreenMode(int* width, int* height, int* depth) {
    GetRequestedScreenSize(width, height);
    *depth = GetRequestedColorDepth();
}

const LibraryHooks kLibraryHooks = {EndLibrary, DestroyLibraryLock, RequestedScreenMode};

// The records of the lifecycle and of the subsystems that have no start of their own: for the run of the library.
void InstallHooks() {
    g_hooks.library = &kLibraryHooks;
    InstallFontSubsystem();
    InstallMovieHooks();
}

void RemoveHooks() {
    RemoveMovieHooks();
    RemoveFontSubsystem();
    g_hooks.library = nullptr;
}

// Full screen needs a display mode of the requested size; without one the library runs in a window.
void ChooseScreenMode() {
    if (g_system.settings.windowMode) return;
    int width = 0, height = 0;
    GetRequestedScreenSize(&width, &height);
    if (HasDisplayModeOfSize(width, height)) return;
    if (width == 320 && height == 240 && IsHardwareDrawingAllowed()) return;
    ChangeWindowMode(1);
}

bool RefusesTwentyFourBitColour() {
    if (g_system.settings.windowless) return false;
    int desktopDepth = GetDesktopColorDepth();
    return (desktopDepth == 24 && g_system.settings.windowMode == 1) || GetRequestedColorDepth() == 24;
}

void StartCom() {
    if (g_system.comStarted) return;
    WriteLog("ＣＯＭの初期化... ");
    if (OsInitializeCom() != 0) {
        WriteLog("ＣＯＭの初期化に失敗しました\n");
        return;
    }
    WriteLog("成功しました\n");
    g_system.comStarted = 1;
}

void EndCom() {
    if (!g_system.comStarted) return;
    OsUninitializeCom();
    WriteLog("ＣＯＭを終了... 完了\n");
    g_system.comStarted = 0;
}

// Ends the subsystems, newest first; also the clean-up of a failed start, since each call does nothing for a
// subsystem that is not running.
void EndSubsystems() {
    EndOnScreenLog();
    EndGraphics();
    CloseAllMovies();
    TerminateInput();
    CloseSoundDevice();
    DestroyMainWindow();
    EndCom();
    DeleteAllImageData();
}

// The clean-up runs as the end sequence does: as "ending", the window's close is never kept back
// (SetKeepWindowOnClose), so destroying the window cannot wait for ever.
int FailStart() {
    g_system.ending = 1;
    EndSubsystems();
    RemoveHooks();
    g_system.starting = 0;
    return -1;
}
}  // namespace

int StartLibrary() {
    if (g_system.initialised) return 0;
    InstallHooks();
    g_system.starting = 1;
    ChooseScreenMode();
    BuildYuvTables();
    ReleaseUnusedArchives();
    SelectFileBackend();
    GetCurrentDirectoryInto(g_system.startDirectory, sizeof(g_system.startDirectory));
    snprintf(g_system.log.folder, sizeof(g_system.log.folder), "%s", g_system.startDirectory);
    StartLog();
    if (RefusesTwentyFourBitColour()) {
        WriteLog("ＺＢライブラリは２４ビットカラーモードに対応していません\n");
        RemoveHooks();
        g_system.starting = 0;
        return -1;
    }
    DetectPerformanceCounter();
    WriteSystemReport();
    InstallDefaultStreamOps();
    ResetGraphRestoreCallback();
    StartCom();
    if (CreateMainWindow() == -1) return FailStart();
    if (!g_system.settings.noInput && InitializeInput() == -1) return FailStart();
    if (!g_system.settings.noSound) OpenSoundDevice();
    if (!g_system.settings.noGraphics && StartGraphics() < 0) return FailStart();
    WriteLog("文字コードバッファの初期化を行います... ");
    ClearCharacterBuffers();
    WriteLog("完了しました\n");
    g_system.initialised = 1;
    if (!g_system.settings.windowMode && !g_system.settings.userWindow)
        BringToForeground(g_system.window.mainWindow, 1);
    StartOnScreenLog();
    SelectDrawTarget(-2);
    SelectDrawTarget(-4);
    g_system.starting = 0;
    return 0;
}

int EndLibrary() {
    if (!g_system.initialised) return 0;
    g_system.ending = ENDING_IN_PROGRESS;
    EndSubsystems();
    g_system.initialised = 0;
    if (!g_system.settings.windowless) {
        while (PumpWindowMessages() == 0 && !g_system.window.quit && !g_system.window.destroyed) {
        }
    }
    RemoveHooks();
    SetCurrentDirectoryFrom(g_system.startDirectory);
    ReleaseUnusedArchives();
    DumpMemory();
    return 0;
}

}  // namespace zb

using namespace zb;

int InitializeLibrary() {
    zb::PublicCall call("InitializeLibrary");
    if (g_system.initialised) return call.Result(0);
    EnterLibraryLock();
    int result = StartLibrary();
    LeaveLibraryLock();
    return call.Result(result);
}

int TerminateLibrary() {
    if (!g_system.initialised) return 0;
    EnterLibraryLock();
    int result = EndLibrary();
    LeaveLibraryLock();
    DestroyLibraryLock();
    return result;
}

int ProcessWindowMessages() {
    EnterLibraryLock();
    int result = PumpWindowMessages();
    if (g_hooks.input) g_hooks.input->beginInputFrame();
    LeaveLibraryLock();
    return result;
}
