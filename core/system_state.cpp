/*
 * Defines the shared runtime state and clears the lifecycle flags, on-screen log and window state
 * for a new window.
 */
#include "core/system_state.h"

#include <cstring>

namespace zb {
using namespace win32;

SystemState g_system;

void ResetSystemStateForWindowCreation() {
    g_system.initialised = 0;
    g_system.ending = ENDING_NONE;
    memset(&g_system.onScreenLog, 0, sizeof(g_system.onScreenLog));
    memset(&g_system.window, 0, sizeof(g_system.window));
}

}  // namespace zb
