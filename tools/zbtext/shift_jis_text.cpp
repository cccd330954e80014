// UTF-8 to code page 932: the system's converter on Windows, iconv elsewhere.
#include "tools/zbtext/shift_jis_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <vector>

namespace zb {

// Converts command-line text from UTF-8 to code page 932 and hands back the input unchanged when
// the conversion cannot be done. Windows goes through UTF-16 in two steps, each measured first and
// then carried out; elsewhere iconv does it in one call.
std::string ToShiftJis(const std::string& text) {
#if defined(_WIN32)
    int wideCount = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (wideCount <= 0) return text;
    std::vector<wchar_t> wide(static_cast<size_t>(wideCount));
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), wideCount);
    int count = WideCharToMultiByte(932, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return text;
    std::vector<char> out(static_cast<size_t>(count));
    WideCharToMultiByte(932, 0, wide.data(), -1, out.data(), count, nullptr, nullptr);
    return std::string(out.data());
#else
    iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return text;
    // A character takes at most two bytes in code page 932 and at least one in UTF-8, so twice the
    // input is room enough.
    std::vector<char> out(text.size() * 2 + 4);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size(), outLeft = out.size();
    char* outPos = out.data();
    size_t result = iconv(converter, &in, &inLeft, &outPos, &outLeft);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1)) return text;
    return std::string(out.data(), outPos);
#endif
}

}  // namespace zb
