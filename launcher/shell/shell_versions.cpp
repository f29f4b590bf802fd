/*
 * Orders two dotted version texts: the three numbers decide first, then a text with a hyphen ranks
 * below one without.
 */
#include <cstdio>
#include <string>

#include "shell.h"

namespace launcher {

int compare_versions(const std::string& a, const std::string& b) {
    unsigned va[3] = {0, 0, 0};
    unsigned vb[3] = {0, 0, 0};
    // Numbers sscanf cannot read stay 0, so "1.2" reads as 1.2.0.
    std::sscanf(a.c_str(), "%u.%u.%u", &va[0], &va[1], &va[2]);
    std::sscanf(b.c_str(), "%u.%u.%u", &vb[0], &vb[1], &vb[2]);
    for (int i = 0; i < 3; ++i) {
        if (va[i] != vb[i]) return va[i] > vb[i] ? 1 : -1;
    }
    // a pre-release ("0.2.0-rc1") comes before its release
    bool pre_a = a.find('-') != std::string::npos;
    bool pre_b = b.find('-') != std::string::npos;
    if (pre_a == pre_b) return 0;
    return pre_a ? -1 : 1;
}

}  // namespace launcher
