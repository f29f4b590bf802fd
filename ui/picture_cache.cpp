// PNG files as SDL textures, made once per path for the whole run. A path that failed stays
// failed, so a broken icon is read (and logged) only once.
#include <cstring>
#include <map>

#include "kiln/files.h"
#include "kiln/log.h"
#include "kiln/png.h"
#include "kiln/ui/achievements_view.h"

namespace kiln::ui {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The file's pixels, or false with the reason.
bool read_png(const std::string& path, Picture& picture, const char*& reason) {
    uint64_t size = 0;
    const std::uint8_t* data = map_file(path, size);
    if (!data) {
        reason = "cannot read the file";
        return false;
    }
    bool ok = size >= sizeof kPngSignature && std::memcmp(data, kPngSignature, sizeof kPngSignature) == 0 &&
              png_decode(data, size_t(size), picture);
    unmap_file(data, size);
    if (!ok) reason = "not a valid PNG picture";
    return ok;
}

}  // namespace

SDL_Texture* png_texture(SDL_Renderer* renderer, const std::string& path) {
    static std::map<std::string, SDL_Texture*> cache;
    auto found = cache.find(path);
    if (found != cache.end()) return found->second;
    SDL_Texture*& entry = cache[path];
    if (path.empty()) return nullptr;

    Picture picture;
    const char* reason = "";
    if (!read_png(path, picture, reason)) {
        log_printf("[ui] cannot load %s: %s\n", path.c_str(), reason);
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateSurfaceFrom(picture.width, picture.height, SDL_PIXELFORMAT_RGBA32,
                                                 picture.rgba.data(), picture.width * 4);
    if (!surface) {
        log_printf("[ui] cannot load %s: %s\n", path.c_str(), SDL_GetError());
        return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_DestroySurface(surface);
    if (!texture) return nullptr;
    SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR);
    entry = texture;
    return texture;
}

}  // namespace kiln::ui
