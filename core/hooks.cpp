#include "core/hooks.h"

namespace zb {

InstalledHooks g_hooks;

}  // namespace zb
