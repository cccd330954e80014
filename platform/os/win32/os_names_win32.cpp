// Names on the disk on Windows: the wide file functions take every name as
// UTF-16, turned from the library's Shift-JIS, so the setting that makes
// names UTF-8 changes nothing on the disk here; the conversions are kept for
// the code that asks for them.
#include <windows.h>

#include <atomic>
#include <vector>

#include "platform/os/os.h"

namespace zb {
namespace {
std::atomic<bool> g_utf8Names{false};

// The whole zero-terminated text from one code page to another through UTF-16; false when it does not
// convert or fit.
bool ConvertName(UINT from, UINT to, const char* text, char* out, size_t outSize) {
    int wideCount = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (wideCount <= 0 || outSize == 0) return false;
    std::vector<wchar_t> wide(static_cast<size_t>(wideCount));
    MultiByteToWideChar(from, 0, text, -1, wide.data(), wideCount);
    BOOL lossy = FALSE;
    BOOL* lossyFlag = to == CP_UTF8 ? nullptr : &lossy;  // UTF-8 takes every character
    int written = WideCharToMultiByte(to, to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(), -1, out,
                                      static_cast<int>(outSize), nullptr, lossyFlag);
    return written > 0 && !lossy;
}
}  // namespace

long OsConvertShiftJis(OsShiftJisDirection direction, const char* in, size_t inLength, char* out, size_t outSize) {
    if (inLength == 0) return 0;
    UINT from = direction == OS_UTF8_TO_SHIFT_JIS ? CP_UTF8 : 932, to = from == CP_UTF8 ? 932 : CP_UTF8;
    int length = static_cast<int>(inLength);
    int wideCount = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in, length, nullptr, 0);
    if (wideCount <= 0) return -1;
    std::vector<wchar_t> wide(static_cast<size_t>(wideCount));
    MultiByteToWideChar(from, 0, in, length, wide.data(), wideCount);
    BOOL lossy = FALSE;
    int written = WideCharToMultiByte(to, to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(), wideCount, out,
                                      static_cast<int>(outSize), nullptr, to == CP_UTF8 ? nullptr : &lossy);
    return written > 0 && !lossy ? written : -1;
}

void SetNativeNamesUtf8(bool utf8) { g_utf8Names = utf8; }
bool NativeNamesAreUtf8() { return g_utf8Names; }

bool LibraryNameToNative(const char* name, char* out, size_t outSize) {
    return ConvertName(932, CP_UTF8, name, out, outSize);
}

bool NativeNameToLibrary(const char* name, char* out, size_t outSize) {
    return ConvertName(CP_UTF8, 932, name, out, outSize);
}

}  // namespace zb
