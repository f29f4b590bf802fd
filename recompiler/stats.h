// Counters of one translation pass and the addresses it saw that may be entry points.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace recomp {

struct Stats {
    uint64_t functions = 0;
    uint64_t instructions = 0;
    uint64_t unhandled = 0;
    std::map<std::string, uint64_t> reasons;
    std::set<std::string> hooks;
    // (module, target) of branches and calls inside the calling module that reach no
    // function start; bit 0 set for Thumb.
    std::set<std::pair<std::string, uint32_t>> call_targets;
    // (module, value) of ARM PC-relative address computations inside the function.
    std::set<std::pair<std::string, uint32_t>> adr_targets;
};

}  // namespace recomp
