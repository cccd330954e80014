#include "core/hooks.h"

namespace zb {

CoreHooks g_hooks;

}  // namespace zb
