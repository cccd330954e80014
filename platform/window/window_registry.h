// The per-user registry of live window classes that lets one process find the
// windows of another on the same desktop (the double-start lookup).
//
// A process holds a shared lock on a small file named after the class for as
// long as it has windows of that class; the lock, and so the entry, goes away
// with the process however it ends. The files live in
// $XDG_RUNTIME_DIR/zblib-windows (else /tmp/zblib-windows-<uid>), one folder
// per desktop.
#pragma once

namespace zb::win32 {

// A handle to release later, or -1 when the registry cannot be written (the lookup then finds nothing).
int HoldLiveWindowClass(const char* desktop, const char* className);
void ReleaseLiveWindowClass(int handle);
// True while some process holds the class's entry on this desktop (the caller looks at its own windows
// first). Class names compare without regard to ASCII case.
bool IsWindowClassLiveElsewhere(const char* desktop, const char* className);

}  // namespace zb::win32
