#include "text_files.h"

#include <cstdio>

#include "kiln/files.h"
#include "kiln/small_file.h"

namespace launcher {

std::string read_text(const std::string& path) {
    // read every frame by the home page: a refusal is not logged, the file reads as missing
    std::string text, error;
    kiln::read_small_file(path, kTextFileLimit, text, error);
    return text;
}

bool write_text(const std::string& path, const std::string& text) {
    // replaced, never written through: a link there leads nowhere the launcher writes
    FILE* file = kiln::create_new_file(kiln::fs_path(path));
    if (!file) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    std::fclose(file);
    return ok;
}

std::string value_of(const std::string& text, const std::string& key) {
    const std::string prefix = key + "=";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, prefix.size(), prefix) == 0 && end - start >= prefix.size()) {
            std::string value = text.substr(start + prefix.size(), end - start - prefix.size());
            while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\n'))
                value.pop_back();
            return value;
        }
        start = end + 1;
    }
    return "";
}

}  // namespace launcher
