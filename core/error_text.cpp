// The last failure's text per thread: the lines logged during the outermost
// public call, of which the last is kept when the call fails.
#include "core/error_text.h"

#include <cstdio>
#include <cstring>

#include "core/text_encoding.h"
#include "zblib.h"

namespace zb {
namespace {
constexpr size_t LINE_BYTES = 1024;

struct ThreadErrorText {
    int depth = 0;                    // public calls open on this thread
    char line[LINE_BYTES] = {};       // the line being logged (Shift-JIS), without its line feed
    bool lineEnded = true;            // the last text ended with a line feed: the next starts a line
    char last[LINE_BYTES] = {};       // the last non-empty line logged in the call
    char message[LINE_BYTES] = {};    // the last failure, Shift-JIS
    char shown[LINE_BYTES * 2] = {};  // the message in the program's encoding
};
thread_local ThreadErrorText t_errors;

void Append(char* to, const char* text, size_t length) {
    size_t used = strlen(to);
    size_t room = LINE_BYTES - 1 - used;
    if (length > room) length = room;
    memcpy(to + used, text, length);
    to[used + length] = 0;
}
}  // namespace

PublicCall::PublicCall(const char* function) : function_(function), outermost_(t_errors.depth == 0) {
    if (outermost_) {
        t_errors.line[0] = t_errors.last[0] = t_errors.message[0] = 0;
        t_errors.lineEnded = true;
    }
    t_errors.depth += 1;
}

PublicCall::~PublicCall() { t_errors.depth -= 1; }

int PublicCall::Result(int result) {
    if (!outermost_) return result;
    if (result == -1) {
        const char* text = t_errors.line[0] ? t_errors.line : t_errors.last;
        if (text[0])
            memmove(t_errors.message, text, strlen(text) + 1);
        else
            snprintf(t_errors.message, sizeof(t_errors.message), "%s が失敗しました", function_);
    } else {
        t_errors.message[0] = 0;
    }
    return result;
}

const char* PublicCall::ProgramString(const char* text, char* buffer, size_t size) {
    return outermost_ ? ProgramStringToInternal(text, buffer, size, function_) : text;
}

void RecordLogText(const char* text) {
    if (t_errors.depth == 0 || !text) return;
    for (const char* at = text; *at;) {
        const char* end = strchr(at, '\n');
        size_t length = end ? static_cast<size_t>(end - at) : strlen(at);
        if (t_errors.lineEnded) t_errors.line[0] = 0;
        while (length > 0 && at[length - 1] == '\r') --length;
        Append(t_errors.line, at, length);
        t_errors.lineEnded = end != nullptr;
        if (end) {
            if (t_errors.line[0]) memcpy(t_errors.last, t_errors.line, LINE_BYTES);
            t_errors.line[0] = 0;
        }
        at = end ? end + 1 : at + length;
        if (!end) break;
    }
}

}  // namespace zb

const char* GetLastErrorMessage() {
    zb::ThreadErrorText& errors = zb::t_errors;
    if (!errors.message[0]) return "";
    return zb::InternalStringToProgram(errors.message, errors.shown, sizeof(errors.shown));
}
