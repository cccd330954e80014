// zblib public functions: starting and ending, the log, memory tracing, time. Include "zblib.h".
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- lifecycle
int InitializeLibrary();
int TerminateLibrary();
// 0 while the program may go on, -1 once it must end (window closed, quit).
int ProcessWindowMessages();

// Start-up settings (before InitializeLibrary; -1 once it runs).
int SetWindowlessMode(int flag);  // no window at all
int SetNoGraphics(int flag);      // the graphics subsystem does not start
int SetNoSound(int flag);         // the sound subsystem does not start
int SetNoInput(int flag);         // the input subsystem does not start

// ---------------------------------------------------------------- log
int SetLogDisabled(int flag);      // no log file, no debugger output
int SetLogDatedName(int flag);     // "Log<year>_<month>_<day>_<hour>_<min>_<sec>.txt"
int SetLogNoTimeStamps(int flag);  // lines start without the millisecond stamp
int SetLogUtf8(int flag);          // the log file in UTF-8 with LF line ends instead of Shift-JIS with CR LF

// ---------------------------------------------------------------- strings
constexpr int ZB_ENCODING_SHIFT_JIS = 0;
constexpr int ZB_ENCODING_UTF8 = 1;
// The encoding of every string the library takes or gives (text, names, titles, error texts); before the start.
int SetStringEncoding(int encoding);
int GetStringEncoding();  // the encoding in force: ZB_ENCODING_SHIFT_JIS (the default) or ZB_ENCODING_UTF8

// ---------------------------------------------------------------- errors
// The text of the last failure on this thread of InitializeLibrary, a loader (LoadGraphFromFile, OpenMovieGraph,
// LoadSoundFile, SetupStreamSoundFromFile), CreateFontToHandle, DrawTextWithFont (DrawFormattedText) or a window
// setting: its log line in the string encoding (the function's name when it logged none); "" once one succeeds.
const char* GetLastErrorMessage();

// ---------------------------------------------------------------- memory tracing
int SetMemoryLogAll(int flag);
int SetMemoryTraceSize(int size);  // operations on blocks of this size are logged; negative: every block
int SetMemoryTotalsAfterEach(int flag);
int SetMemoryCheckAfterEach(int flag);

// ---------------------------------------------------------------- time
int GetTickMilliseconds(int ignored);
