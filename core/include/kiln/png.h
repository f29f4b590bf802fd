#pragma once
// PNG pictures as 8-bit RGBA pixels (the one place that knows which decoder is used).
#include <cstdint>
#include <string>
#include <vector>

namespace kiln {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

bool png_load(const std::string& path, Picture& out);
bool png_decode(const uint8_t* data, size_t size, Picture& out);
bool png_save(const std::string& path, const Picture& picture);

}  // namespace kiln
