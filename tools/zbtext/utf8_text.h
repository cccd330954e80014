// Command-line text as UTF-8, the library's string encoding in this tool.
#pragma once

#include <string>

namespace zb {

// The text as it stands when it is valid UTF-8, else read as Shift-JIS (code page 932).
std::string AsUtf8(const std::string& text);

}  // namespace zb
