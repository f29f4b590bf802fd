#include <algorithm>

#include "kiln/dump.h"
#include "kiln/files.h"
#include "kiln/hash.h"

namespace kiln {

std::string sha1_file(const std::string& path, const std::function<void(double)>& progress) {
    uint64_t size = 0;
    const uint8_t* data = map_file(path, size);
    if (!data) return "";
    constexpr uint64_t kStep = 8u << 20;
    Sha1 sha;
    for (uint64_t done = 0; done < size;) {
        uint64_t n = std::min(kStep, size - done);
        sha.update(data + done, n);
        done += n;
        if (!map_intact(data)) break;  // it shrank: no digest of a file that is not there
        progress(double(done) / double(size));
    }
    const bool intact = map_intact(data);
    unmap_file(data, size);
    return intact ? sha.hex() : "";
}

}  // namespace kiln
