#pragma once
// A Windows program's text-mode output and log end their lines in CRLF; the tests compare LF.
#include <string>

inline std::string lf(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}
