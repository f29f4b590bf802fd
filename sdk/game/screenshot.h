/*
 * Captures the renderer's output as PNG files. The logical presentation is turned off just long
 * enough to read every window pixel, then put back. The pixels are converted to RGBA32 and packed
 * into a Picture. The file is written under base + "screenshots/", named by local time, so base
 * must end with a path separator.
 */
#pragma once
// Screenshots: the window as it was last drawn, as a PNG file in screenshots/.
#include <SDL3/SDL.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

#include "kiln/files.h"
#include "kiln/log.h"
#include "kiln/png.h"

namespace kiln::game {

// Call after drawing and before presenting. Returns the file written, "" on failure (logged).
inline std::string take_screenshot(SDL_Renderer* renderer, const std::string& base) {
    // Read the whole window, not the logical presentation's area.
    int w = 0, h = 0;
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    SDL_GetRenderLogicalPresentation(renderer, &w, &h, &mode);
    // The size and mode saved just before are restored on the next line, before any early return,
    // so later frames still draw letterboxed.
    SDL_SetRenderLogicalPresentation(renderer, 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED);
    SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
    SDL_SetRenderLogicalPresentation(renderer, w, h, mode);
    SDL_Surface* rgba = read ? SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32) : nullptr;
    SDL_DestroySurface(read);
    if (!rgba) {
        log_printf("[game] screenshot failed: %s\n", SDL_GetError());
        return "";
    }
    Picture picture;
    picture.width = rgba->w;
    picture.height = rgba->h;
    picture.rgba.resize(size_t(rgba->w) * rgba->h * 4);
    // Rows are copied one by one because the surface's pitch may exceed w * 4, while the Picture's
    // rows are packed tightly.
    for (int y = 0; y < rgba->h; ++y)
        SDL_memcpy(picture.rgba.data() + size_t(y) * rgba->w * 4, static_cast<uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch,
                   size_t(rgba->w) * 4);
    SDL_DestroySurface(rgba);

    std::error_code ec;
    // A failure is ignored here; png_save then fails and the path is logged.
    std::filesystem::create_directories(fs_path(base + "screenshots"), ec);
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    std::string path = base + "screenshots/tkvp-" + stamp + ".png";
    // A second shot within the same second becomes tkvp-<stamp>-2.png, a third one -3.
    for (int n = 2; std::filesystem::exists(fs_path(path), ec); ++n)
        path = base + "screenshots/tkvp-" + stamp + "-" + std::to_string(n) + ".png";
    if (!png_save(path, picture)) {
        log_printf("[game] cannot write %s\n", path.c_str());
        return "";
    }
    log_printf("[game] screenshot %s\n", path.c_str());
    return path;
}

}  // namespace kiln::game
