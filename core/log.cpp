// Log output: file name, line format, CR LF conversion, fatal errors.
#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/error_text.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/system_state.h"
#include "core/text_encoding.h"
#include "platform/os/os.h"

namespace zb {
using namespace win32;

namespace {
constexpr int FORMAT_BUFFER_BYTES = 1024;
constexpr size_t SHORT_TEXT_CHARS = 255;

// Each line feed becomes CR LF, up to the first line feed that already has a
// CR before it (and is not the first character); the rest is copied as it is.
size_t ConvertLineEnds(const char* text, size_t length, char* out) {
    size_t o = 0;
    size_t i = 0;
    for (; i < length; ++i) {
        if (text[i] == '\n') {
            if (i > 0 && text[i - 1] == '\r') break;
            out[o++] = '\r';
        }
        out[o++] = text[i];
    }
    memcpy(out + o, text + i, length - i);
    o += length - i;
    out[o] = 0;
    return o;
}

// The folder is the native current directory, so it is joined with the native "/". A "\" would be taken
// as the second byte of a two-byte character after a folder name ending in a byte such as 0x82 (the end of
// "あ" in UTF-8), and a folder ending in the byte 0x5C ("表" in code page 932) does not end in a separator.
bool BuildLogPath(char* path, size_t size) {
    const LogState& log = g_system.log;
    size_t folderLength = strlen(log.folder);
    bool needsSeparator = folderLength > 0 && log.folder[folderLength - 1] != '/';
    int written = snprintf(path, size, "%s%s%s", log.folder, needsSeparator ? "/" : "", log.fileName);
    return written >= 0 && static_cast<size_t>(written) < size;
}

// The debugger output (standard error here) is UTF-8 when it reaches a terminal or the log is UTF-8 (then the
// text is UTF-8 already).
void DebugOutput(const char* text) {
    static const bool terminal = OsStandardErrorIsTerminal();
    if (g_system.settings.logUtf8 || !terminal) {
        OsDebugOutput(text);
        return;
    }
    size_t length = strlen(text);
    char shortBuffer[SHORT_TEXT_CHARS * 3 + 1];
    char* buffer = length > SHORT_TEXT_CHARS ? static_cast<char*>(ZB_ALLOC(length * 3 + 1)) : shortBuffer;
    if (!buffer) return;
    zb::LibraryTextToUtf8(text, length, buffer, length * 3 + 1);
    OsDebugOutput(buffer);
    if (buffer != shortBuffer) FreeMemory(buffer);
}

void WriteConvertedText(const char* converted, size_t length) {
    if (g_system.settings.userWindow) {
        DebugOutput(converted);
        return;
    }
    if (g_system.settings.logOff || g_system.log.folder[0] == 0) return;

    char path[OS_MAX_PATH];
    OsFile* file = BuildLogPath(path, sizeof(path)) ? OsOpenFile(path, OS_OPEN_WRITE_ALWAYS, true) : nullptr;
    if (file) OsSeekFile(file, 0, OS_SEEK_END);
    if (g_system.log.midLine == 0) {
        if (!g_system.settings.logNoTimeStamps && file) {
            char stamp[16];
            int stampLength = snprintf(stamp, sizeof(stamp),
                                       "%d:", static_cast<int>(OsGetSystemMilliseconds() - g_system.log.startTime));
            OsWriteFile(file, stamp, static_cast<size_t>(stampLength));
        }
        if (g_system.log.tabLevel > 0) {
            char tabs[64];
            int count = g_system.log.tabLevel < 63 ? g_system.log.tabLevel : 63;
            memset(tabs, '\t', static_cast<size_t>(count));
            tabs[count] = 0;
            if (file) OsWriteFile(file, tabs, static_cast<size_t>(count));
            DebugOutput(tabs);
        }
    }
    if (file) OsWriteFile(file, converted, length);
    DebugOutput(converted);
    g_system.log.midLine = converted[length - 1] != '\n';
    if (file) OsCloseFile(file);
}
}  // namespace

int WriteLog(const char* text) {
    zb::RecordLogText(text);
    size_t length = text ? strlen(text) : 0;
    // An empty text writes nothing and leaves the line state as it was.
    if (length == 0) return -1;
    // A UTF-8 log keeps its line feeds; a Shift-JIS byte may take three bytes there (U+FFFD).
    bool utf8 = g_system.settings.logUtf8 != 0;
    size_t bufferSize = length * (utf8 ? 3 : 2) + 1;
    char shortBuffer[SHORT_TEXT_CHARS * 3 + 1];
    char* buffer = shortBuffer;
    if (length > SHORT_TEXT_CHARS) {
        buffer = static_cast<char*>(ZB_ALLOC(bufferSize));
        if (!buffer) return -1;
    }
    size_t convertedLength =
        utf8 ? zb::LibraryTextToUtf8(text, length, buffer, bufferSize) : ConvertLineEnds(text, length, buffer);
    if (convertedLength == 0) {
        if (buffer != shortBuffer) FreeMemory(buffer);
        return -1;
    }
    WriteConvertedText(buffer, convertedLength);
    if (buffer != shortBuffer) FreeMemory(buffer);
    return -1;
}

namespace {
// Formats into the 1,024-byte buffer, leaving room for the line feed.
void FormatLine(char* buffer, const char* format, va_list arguments) {
    int written = vsnprintf(buffer, FORMAT_BUFFER_BYTES - 1, format, arguments);
    size_t length = written < 0 ? 0 : static_cast<size_t>(written);
    if (length > FORMAT_BUFFER_BYTES - 2) length = FORMAT_BUFFER_BYTES - 2;
    buffer[length] = '\n';
    buffer[length + 1] = 0;
}
}  // namespace

int WriteLogFormat(const char* format, ...) {
    char buffer[FORMAT_BUFFER_BYTES];
    va_list arguments;
    va_start(arguments, format);
    FormatLine(buffer, format, arguments);
    va_end(arguments);
    return WriteLog(buffer);
}

int LogIndent() {
    g_system.log.tabLevel += 1;
    return 0;
}

int LogUnindent() {
    if (g_system.log.tabLevel > 0) g_system.log.tabLevel -= 1;
    return 0;
}

void StartLog() {
    if (g_system.settings.logOff || g_system.settings.userWindow) return;
    LogState& log = g_system.log;
    if (g_system.settings.logDatedName) {
        OsLocalTime now;
        OsGetLocalTime(&now);
        snprintf(log.fileName, sizeof(log.fileName), "Log%d_%d_%d_%d_%d_%d.txt", now.year, now.month, now.day, now.hour,
                 now.minute, now.second);
    } else {
        snprintf(log.fileName, sizeof(log.fileName), "%s", "Log.txt");
    }
    OsDeleteFile(log.fileName);
    OsCloseFile(OsOpenFile(log.fileName, OS_OPEN_CREATE_NEW, false));
    log.tabLevel = 0;
    log.midLine = 0;
    log.startTime = OsGetSystemMilliseconds();
}

void FatalError(const char* text) {
    WriteLog(text);
    WriteLog("\n");
    // The end sequence removes the record: the lock's destruction is taken from it before.
    if (const LibraryHooks* library = g_hooks.library) {
        library->endLibrary();
        library->destroyLibraryLock();
    }
    OsExitProcess(-1);
}

void FatalErrorFormat(const char* format, ...) {
    char buffer[FORMAT_BUFFER_BYTES];
    va_list arguments;
    va_start(arguments, format);
    FormatLine(buffer, format, arguments);
    va_end(arguments);
    // FatalError adds its own line feed.
    size_t length = strlen(buffer);
    if (length > 0 && buffer[length - 1] == '\n') buffer[length - 1] = 0;
    FatalError(buffer);
}

int StartOnScreenLog() {
    OnScreenLog& console = g_system.onScreenLog;
    if (!g_hooks.graphics || !g_hooks.graphics->graphicsReady() || !g_system.window.mainWindow) return -1;
    if (console.started) return 0;
    console.started = 1;
    console.fontSize = 16;
    console.font = -1;
    console.fontLost = 1;
    if (g_hooks.fonts) {
        console.font = g_hooks.fonts->createConsoleFont(console.fontSize, &console.fontLost);
        console.fontLost = 0;
    }
    console.hasText = 0;
    memset(console.lines, 0, sizeof(console.lines));
    return 0;
}

void EndOnScreenLog() {
    OnScreenLog& console = g_system.onScreenLog;
    if (!console.started) return;
    if (!console.fontLost && console.font != -1 && g_hooks.fonts) g_hooks.fonts->deleteFont(console.font);
    console.font = -1;
    console.fontLost = 1;
    console.started = 0;
}

}  // namespace zb
