// The known dumps. Their digests come from the build (VK3_RETAIL_SHA1, VK3_FAN_TRANSLATION_SHA1),
// so a test build can accept the project's own generated cartridges while the product accepts
// only the retail dump.
#include <cstring>

#include "kiln/dump.h"

#if !defined(VK3_RETAIL_SHA1) || !defined(VK3_FAN_TRANSLATION_SHA1)
#error "known_dumps.cpp needs VK3_RETAIL_SHA1 and VK3_FAN_TRANSLATION_SHA1"
#endif

namespace kiln {
namespace {

constexpr KnownDump kKnownDumps[] = {
    {VK3_RETAIL_SHA1, "retail", true},
    {VK3_FAN_TRANSLATION_SHA1, "fan-translation", false},
};

static_assert(sizeof(VK3_RETAIL_SHA1) == 41 && sizeof(VK3_FAN_TRANSLATION_SHA1) == 41,
              "a dump digest is 40 hex characters");

}  // namespace

const KnownDump* find_dump(const std::string& sha1) {
    for (const KnownDump& row : kKnownDumps)
        if (sha1.size() == 40 && std::memcmp(sha1.data(), row.sha1, 40) == 0) return &row;
    return nullptr;
}

const KnownDump* supported_dump() { return &kKnownDumps[0]; }

}  // namespace kiln
