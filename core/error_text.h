// The text of the last failure on each thread, for GetLastErrorMessage. A
// public function that reports its failures opens a PublicCall: the call
// empties the text, the lines it logs are kept, and its result decides
// whether the last of them stays (-1) or the text is empty again.
#pragma once

#include <cstddef>

namespace zb {

class PublicCall {
public:
    // function: the public function's name, for a failure that logged nothing.
    explicit PublicCall(const char* function);
    ~PublicCall();
    PublicCall(const PublicCall&) = delete;
    PublicCall& operator=(const PublicCall&) = delete;
    // Passes the result through: -1 keeps the last line logged during the call, anything else empties the text.
    int Result(int result);
    // Result(-1).
    int Failed() { return Result(-1); }
    // A string from the program in the library's Shift-JIS (see ProgramStringToInternal); only the outermost
    // call converts, since inner calls are given the library's own strings.
    const char* ProgramString(const char* text, char* buffer, size_t size);

private:
    const char* function_;
    bool outermost_;
};

// Every text the log is given (WriteLog calls it, whether or not a file is written).
void RecordLogText(const char* text);

}  // namespace zb
