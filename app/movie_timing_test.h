#pragma once

// The test program's entry function; -1 when the library fails to start, else 0.
int MovieTimingTest();
