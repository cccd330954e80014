// Command-line text (UTF-8) in the library's narrow encoding, code page 932.
#pragma once

#include <string>

namespace zb {

// The bytes as they are when they do not convert.
std::string ToShiftJis(const std::string& text);

}  // namespace zb
