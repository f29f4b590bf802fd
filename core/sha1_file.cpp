#include <algorithm>
#include <memory>
#include <system_error>

#include "kiln/dump.h"
#include "kiln/files.h"
#include "kiln/hash.h"

namespace kiln {

// Read in small pieces rather than hashed from a mapping: on virtual machines every page of a
// file mapping costs a nested page walk, and that doubled the time; a buffer that stays in the
// cache keeps the hashing at the speed of the rounds.
std::string sha1_file(const std::string& path, const std::function<void(double)>& progress) {
    std::error_code ec;
    const std::filesystem::path file = fs_path(path);
    if (!std::filesystem::is_regular_file(file, ec)) return "";
    const uint64_t size = std::filesystem::file_size(file, ec);
    if (ec || size == 0) return "";
    FILE* in = open_file(file, "rb");
    if (!in) return "";
    std::setvbuf(in, nullptr, _IONBF, 0);  // straight into our buffer
    constexpr uint64_t kStep = 8u << 20, kPiece = 256u << 10;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kPiece]);
    Sha1 sha;
    for (uint64_t done = 0; done < size;) {
        const uint64_t step_end = std::min(done - done % kStep + kStep, size);
        while (done < step_end) {
            const size_t want = size_t(std::min(kPiece, step_end - done));
            if (std::fread(buffer.get(), 1, want, in) != want) {  // shrank, or a read failed
                std::fclose(in);
                return "";
            }
            sha.update(buffer.get(), want);
            done += want;
        }
        progress(double(done) / double(size));
    }
    std::fclose(in);
    return sha.hex();
}

}  // namespace kiln
