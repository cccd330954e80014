/*
 * Reads files as raw bytes and cuts a log at each CR LF, dropping a leading run of digits with its
 * colon so that tests can compare lines whatever their times.
 */
#include <cctype>
#include <fstream>
#include <sstream>

#include "tests/support/test_support.h"

namespace zb {

// In UTF-8 this character takes three bytes, so the two-byte comparison fails there.
bool LiteralsAreShiftJis() { return std::string("成") == "\x90\xac"; }

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> ReadLogLines(const std::string& path) {
    std::string bytes = ReadFileBytes(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t digits = 0;
        while (digits < line.size() && isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
        if (digits > 0 && digits < line.size() && line[digits] == ':') line = line.substr(digits + 1);
        lines.push_back(line);
        // A last line without CR LF is kept too.
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

}  // namespace zb
