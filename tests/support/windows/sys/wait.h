// Stands in for the POSIX header on Windows: system() and _pclose() there return the program's exit code itself.
#pragma once

#define WIFEXITED(status) ((status) != -1)
#define WEXITSTATUS(status) (status)
