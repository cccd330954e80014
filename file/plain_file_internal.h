// Shared between the plain-file operations and the file thread.
#pragma once

#include <cstdint>

#include "file/plain_file.h"

namespace zb {

// The file thread's body; the argument is the PlainFile.
uint32_t PlainFileThread(void* argument);

}  // namespace zb
