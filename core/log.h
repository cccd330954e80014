// The library's diary, "Log.txt" (or a dated name) in the folder that was
// current at start. Texts are Shift-JIS bytes written as they are; each line
// starts with the milliseconds since the log started and one TAB per
// indentation level, and every line feed becomes CR LF. The file is opened
// and closed for every write, so it is complete even if the process dies.
#pragma once

namespace zb {

#if defined(__GNUC__)
#define ZB_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define ZB_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

// Appends text; always returns -1 so a failing function can return it.
int WriteLog(const char* text);
// printf-style into 1,024 bytes (truncated safely), then a line feed; returns -1.
int WriteLogFormat(const char* format, ...) ZB_PRINTF_FORMAT(1, 2);
int LogIndent();
int LogUnindent();
// Logs, ends the library, and ends the process with exit code -1.
[[noreturn]] void FatalError(const char* text);
[[noreturn]] void FatalErrorFormat(const char* format, ...) ZB_PRINTF_FORMAT(1, 2);

// Deletes and recreates the log file, resets indentation and the clock; the library's start calls it before
// anything is logged.
void StartLog();

// The on-screen console: started after the graphics, ended with them.
int StartOnScreenLog();
void EndOnScreenLog();

}  // namespace zb
