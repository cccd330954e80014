// Text to UTF-8: the system's converter on Windows, iconv elsewhere.
#include "tools/zbtext/utf8_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <vector>

namespace zb {

#if defined(_WIN32)
// Returns text that is already valid UTF-8 as it is and reads other text as code page 932, falling
// back to the input when neither works. Both variants test UTF-8 first, because Japanese UTF-8
// bytes can often pass as code page 932 too, and that reading would garble them.
std::string AsUtf8(const std::string& text) {
    if (text.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0) > 0)
        return text;
    int wideCount = MultiByteToWideChar(932, 0, text.c_str(), -1, nullptr, 0);
    if (wideCount <= 0) return text;
    std::vector<wchar_t> wide(static_cast<size_t>(wideCount));
    MultiByteToWideChar(932, 0, text.c_str(), -1, wide.data(), wideCount);
    int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
    if (count <= 0) return text;
    std::vector<char> out(static_cast<size_t>(count));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, out.data(), count, nullptr, nullptr);
    return std::string(out.data());
}
#else
std::string AsUtf8(const std::string& text) {
    iconv_t check = iconv_open("UTF-8", "UTF-8");
    iconv_t fromShiftJis = iconv_open("UTF-8", "CP932");
    std::string result = text;
    // The first converter that succeeds wins: UTF-8 to UTF-8 fails on malformed input, and only
    // then is code page 932 tried.
    for (iconv_t converter : {check, fromShiftJis}) {
        if (converter == reinterpret_cast<iconv_t>(-1)) continue;
        // Three times the input covers the worst growth: half-width katakana go from one byte to
        // three.
        std::vector<char> out(text.size() * 3 + 4);
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size(), outLeft = out.size();
        char* outPos = out.data();
        if (iconv(converter, &in, &inLeft, &outPos, &outLeft) != static_cast<size_t>(-1)) {
            result.assign(out.data(), outPos);
            break;
        }
    }
    for (iconv_t converter : {check, fromShiftJis})
        if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
    return result;
}
#endif

}  // namespace zb
