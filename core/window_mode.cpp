// Window mode switching. Before the window exists this only records the choice.
#include "core/system_state.h"
#include "zblib.h"

int ChangeWindowMode(int windowed) {
    g_system.settings.windowMode = windowed ? 1 : 0;
    return 0;
}
