/*
 * Decodes PNG bytes into an RGBA Picture with stb_image and encodes one back. png_load decodes
 * straight from a read-only mapping of the file, and png_save streams the encoder's output into a
 * file opened through the platform layer.
 */
#include "kiln/png.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdio>

#include "kiln/files.h"

namespace kiln {

bool png_decode(const uint8_t* data, size_t size, Picture& out) {
    int w = 0, h = 0, channels = 0;
    // stb takes the length as an int, so anything above 0x7fffffff bytes is refused before the
    // cast.
    if (!data || size == 0 || size > 0x7fffffff) return false;
    uint8_t* pixels = stbi_load_from_memory(data, int(size), &w, &h, &channels, 4);
    if (!pixels) return false;
    out.width = w;
    out.height = h;
    // Four channels are asked for whatever the file holds, so a 3×2 picture always gives 24 bytes.
    out.rgba.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
    stbi_image_free(pixels);
    return true;
}

bool png_load(const std::string& path, Picture& out) {
    uint64_t size = 0;
    const uint8_t* data = map_file(path, size);
    if (!data) return false;
    // If the file shrinks during decoding, the lost pages read as zeros, so the result counts only
    // while the mapping is still intact; out may be filled even when this returns false.
    bool ok = png_decode(data, size_t(size), out) && map_intact(data);
    unmap_file(data, size);
    return ok;
}

bool png_save(const std::string& path, const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4)
        return false;
    FILE* f = open_file(fs_path(path), "wb");
    if (!f) return false;
    bool ok = true;
    // The lambda captures nothing so it converts to the function pointer stb expects; the FILE and
    // the success flag travel through ctx instead.
    auto sink = [](void* ctx, void* data, int size) {
        auto* state = static_cast<std::pair<FILE*, bool*>*>(ctx);
        if (std::fwrite(data, 1, size_t(size), state->first) != size_t(size)) *state->second = false;
    };
    std::pair<FILE*, bool*> state{f, &ok};
    if (!stbi_write_png_to_func(sink, &state, picture.width, picture.height, 4, picture.rgba.data(),
                                picture.width * 4))
        ok = false;
    // fclose flushes what is still buffered, so its failure is a failed write too.
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

}  // namespace kiln
