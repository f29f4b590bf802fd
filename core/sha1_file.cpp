#include <algorithm>
#include <memory>

#include "kiln/dump.h"
#include "kiln/files.h"
#include "kiln/hash.h"
#include "platform.h"
#include "read_pass.h"

namespace kiln {

// Read in small pieces rather than hashed from a mapping: on virtual machines every page of a
// file mapping costs a nested page walk, and that doubled the time; a buffer that stays in the
// cache keeps the hashing at the speed of the rounds.
Pass read_pass(FILE* file, uint64_t size, const std::function<void(uint64_t, const uint8_t*, size_t)>& piece,
               const std::function<void(uint64_t)>& step) {
    constexpr uint64_t kStep = 8u << 20, kPiece = 256u << 10;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kPiece]);
    for (uint64_t done = 0; done < size;) {
        const uint64_t step_end = std::min(done - done % kStep + kStep, size);
        while (done < step_end) {
            const size_t want = size_t(std::min(kPiece, step_end - done));
            if (std::fread(buffer.get(), 1, want, file) != want) return std::ferror(file) ? Pass::failed : Pass::changed;
            piece(done, buffer.get(), want);
            done += want;
        }
        step(done);
    }
    if (std::fgetc(file) != EOF) return Pass::changed;  // it grew
    return std::ferror(file) ? Pass::failed : Pass::whole;
}

std::string sha1_file(const std::string& path, const std::function<void(double)>& progress) {
    FILE* in = nullptr;
    uint64_t size = 0;
    if (platform::open_unshared(fs_path(path), in, size) != platform::Opened::file) return "";
    Sha1 sha;
    Pass pass = Pass::failed;
    if (size > 0) {
        std::setvbuf(in, nullptr, _IONBF, 0);  // straight into our buffer
        pass = read_pass(
            in, size, [&](uint64_t, const uint8_t* bytes, size_t n) { sha.update(bytes, n); },
            [&](uint64_t done) { progress(double(done) / double(size)); });
    }
    std::fclose(in);
    return pass == Pass::whole ? sha.hex() : "";
}

}  // namespace kiln
