// Names on the disk: the library's names are Shift-JIS; the system's are the
// same bytes, or, once native names are UTF-8, the UTF-8 spelling of each
// (converted through iconv's code page 932 both ways).
#include <iconv.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/os/os.h"

namespace zb {
namespace {
std::atomic<bool> g_utf8Names{false};
std::mutex g_converterLock;

// The whole zero-terminated text converted; false when iconv refuses a byte or it does not fit.
bool ConvertName(const char* to, const char* from, const char* text, char* out, size_t outSize) {
    static iconv_t converters[2] = {reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1)};
    if (outSize == 0) return false;
    std::lock_guard<std::mutex> hold(g_converterLock);
    iconv_t& converter = converters[strcmp(to, "UTF-8") == 0 ? 0 : 1];
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        converter = iconv_open(to, from);
        if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    }
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text);
    size_t inLeft = strlen(text);
    char* at = out;
    size_t outLeft = outSize - 1;
    if (iconv(converter, &in, &inLeft, &at, &outLeft) == static_cast<size_t>(-1)) return false;
    *at = 0;
    return true;
}
}  // namespace

long OsConvertShiftJis(OsShiftJisDirection direction, const char* in, size_t inLength, char* out, size_t outSize) {
    // One converter each way, shared by every thread (the log may be written from the decoding threads).
    static iconv_t converters[2] = {reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1)};
    static std::mutex lock;
    bool toShiftJis = direction == OS_UTF8_TO_SHIFT_JIS;
    std::lock_guard<std::mutex> hold(lock);
    iconv_t& converter = converters[toShiftJis ? 0 : 1];
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        converter = toShiftJis ? iconv_open("CP932", "UTF-8") : iconv_open("UTF-8", "CP932");
        if (converter == reinterpret_cast<iconv_t>(-1)) return -1;
    }
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* inPos = const_cast<char*>(in);
    size_t inLeft = inLength;
    char* outPos = out;
    size_t outLeft = outSize;
    if (iconv(converter, &inPos, &inLeft, &outPos, &outLeft) == static_cast<size_t>(-1)) return -1;
    return static_cast<long>(outSize - outLeft);
}

void SetNativeNamesUtf8(bool utf8) { g_utf8Names = utf8; }
bool NativeNamesAreUtf8() { return g_utf8Names; }

bool LibraryNameToNative(const char* name, char* out, size_t outSize) {
    return ConvertName("UTF-8", "CP932", name, out, outSize);
}

bool NativeNameToLibrary(const char* name, char* out, size_t outSize) {
    return ConvertName("CP932", "UTF-8", name, out, outSize);
}

}  // namespace zb
