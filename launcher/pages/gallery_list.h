#pragma once
// The screenshots folder as the gallery lists it: which files, in which order.
#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

struct Shot {
    std::string name;  // file name, UTF-8
    std::string date;  // last write, local time, in the scan's language
    int64_t mtime = 0; // raw file time, only to notice changes
    int64_t time = 0;  // the same moment in Unix seconds
    int kind = 0;      // 0 plain, 1 "-ampliada", 2 "-completa"
};

int shot_kind(const std::string& name);
// Newest first; at one second plain, then enlarged, then complete; then by name, descending.
bool shot_before(const Shot& a, const Shot& b);
// The PNG and BMP files of folder in directory order, and their name-and-time signature.
std::vector<Shot> scan_shots(const std::string& folder, std::string& signature);

}  // namespace launcher
