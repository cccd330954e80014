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

// ---------------------------------------------------------------- memory tracing
int SetMemoryLogAll(int flag);
int SetMemoryTraceSize(int size);  // operations on blocks of this size are logged; negative: every block
int SetMemoryTotalsAfterEach(int flag);
int SetMemoryCheckAfterEach(int flag);

// ---------------------------------------------------------------- time
int GetTickMilliseconds(int ignored);
