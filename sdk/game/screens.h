#pragma once
// Where the two DS screens stand in the game's picture, as tkvp.ini's video section says:
// stacked like on the DS, or widescreen (16:9) with both screens small in a corner and the
// bottom one enlarged beside them, on the side that wide_side leaves free.
#include <SDL3/SDL.h>

#include <string>

#include "kiln/config.h"

namespace kiln::game {

constexpr int kDsWidth = 256, kDsHeight = 192;  // one screen

struct Screens {
    bool wide = false;
    int width = 0, height = 0;  // the logical picture
    SDL_FRect top{}, bottom{};  // the two screens as on the DS
    SDL_FRect big{};            // the enlarged bottom screen; empty when stacked
    SDL_FRect column{};         // where the game's text stands: the two screens
};

inline Screens screens_for(const kiln::Config& config) {
    Screens s;
    s.wide = config.get_bool("video", "wide_layout");
    if (!s.wide) {
        s.width = kDsWidth;
        s.height = 2 * kDsHeight;
        s.top = {0, 0, float(kDsWidth), float(kDsHeight)};
        s.bottom = {0, float(kDsHeight), float(kDsWidth), float(kDsHeight)};
        s.column = {0, 0, float(s.width), float(s.height)};
        return s;
    }
    // 1024 x 576: the enlarged screen three times as large takes the full height
    const int big = 3;
    s.width = kDsWidth * (1 + big);
    s.height = kDsHeight * big;
    const bool right = SDL_strcasecmp(config.get("video", "wide_side").c_str(), "right") == 0;
    const float small_x = right ? float(kDsWidth * big) : 0.0f;
    s.top = {small_x, 0, float(kDsWidth), float(kDsHeight)};
    s.bottom = {small_x, float(kDsHeight), float(kDsWidth), float(kDsHeight)};
    s.big = {right ? 0.0f : float(kDsWidth), 0, float(kDsWidth * big), float(kDsHeight * big)};
    s.column = {small_x, 0, float(kDsWidth), float(2 * kDsHeight)};
    return s;
}

// The window's size when the game opens: stacked screens by window_scale, the widescreen picture
// as it is; times the display's scale.
inline void window_size_for(const Screens& s, const kiln::Config& config, float scale, int& w, int& h) {
    const int times = s.wide ? 1 : config.get_int("video", "window_scale", 1, 6);
    w = int(float(s.width * times) * scale);
    h = int(float(s.height * times) * scale);
}

inline void present_screens(SDL_Renderer* renderer, const Screens& s) {
    SDL_SetRenderLogicalPresentation(renderer, s.width, s.height, SDL_LOGICAL_PRESENTATION_LETTERBOX);
}

// The screens' backgrounds, a line apart where two of them meet.
inline void draw_screens(SDL_Renderer* renderer, const Screens& s) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 22, 26, 52, 255);
    const SDL_FRect top{s.top.x, s.top.y, s.top.w, s.top.h - 1};
    const SDL_FRect bottom{s.bottom.x, s.bottom.y + 1, s.bottom.w, s.bottom.h - 1};
    SDL_RenderFillRect(renderer, &top);
    SDL_RenderFillRect(renderer, &bottom);
    if (s.wide) {
        const SDL_FRect big{s.big.x + (s.big.x > 0 ? 2.0f : 0.0f), s.big.y, s.big.w - 2, s.big.h};
        SDL_RenderFillRect(renderer, &big);
    }
}

}  // namespace kiln::game
