// zblib: a game and multimedia library with one flat set of functions.
//
// Objects the library creates (graphs, fonts, sounds, movies, images) are
// integer handles; every failure returns -1 and is written, in Japanese, to
// the log file "Log.txt" (Shift-JIS, or UTF-8 after SetLogUtf8(1)), and
// GetLastErrorMessage() gives its text. Strings are Shift-JIS unless
// SetStringEncoding(ZB_ENCODING_UTF8) is called. Settings are made by setter
// functions before InitializeLibrary. Call the library from the thread that
// started it.
#pragma once

// One header per subsystem, in the order the library stands on them.
// clang-format off
#include "zblib/core.h"
#include "zblib/file.h"
#include "zblib/window.h"
#include "zblib/input.h"
#include "zblib/graphics.h"
#include "zblib/text.h"
#include "zblib/sound.h"
#include "zblib/movie.h"
// clang-format on
