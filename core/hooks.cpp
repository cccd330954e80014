/*
 * Defines the one shared hook table, whose slots all start out null.
 */
#include "core/hooks.h"

CoreHooks g_hooks;
