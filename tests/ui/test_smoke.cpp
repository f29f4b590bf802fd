// The UI stack end to end: an SDL3 window on the offscreen driver with the software renderer,
// one Dear ImGui frame with text in the embedded Rubik faces, pixels read back.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include <filesystem>

#include "kiln/fonts.h"
#include "kiln/png.h"

namespace {

// Adds a TTF from memory at the given size; the atlas is told not to own the bytes, so they must
// outlive it, and the cast only meets the API's non-const pointer.
ImFont* add_font(std::span<const std::uint8_t> ttf, float size) {
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;  // the bytes are static
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(ttf.data()), int(ttf.size()), size,
                                                      &cfg);
}

// Pixels inside [x0,x1)x[y0,y1) that differ clearly from the background colour.
int ink(const SDL_Surface* s, int x0, int y0, int x1, int y1, SDL_Color bg) {
    int n = 0;
    // Both loops stop at the surface's edge, so a box that reaches past it counts only the part
    // inside.
    for (int y = y0; y < y1 && y < s->h; ++y)
        for (int x = x0; x < x1 && x < s->w; ++x) {
            // Assumes 4 bytes per pixel in R, G, B order, as the RGBA32 surface passed in has.
            const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4;
            int d = std::abs(p[0] - bg.r) + std::abs(p[1] - bg.g) + std::abs(p[2] - bg.b);
            // A pixel counts when its channels differ by more than 96 in sum: against the
            // background 20,24,32, a pixel of 60,64,72 scores 120 and counts.
            n += d > 96;
        }
    return n;
}

}  // namespace

TEST(UiSmoke, RubikTextIsDrawnOnAnOffscreenWindow) {
    // The driver hint must be set before SDL_Init to take effect.
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("smoke", 480, 160, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_Renderer* renderer = SDL_CreateRenderer(window, "software");
    ASSERT_NE(renderer, nullptr) << SDL_GetError();

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // The sized PushFont calls and FontSizeBase below need this version or later.
    ASSERT_GE(IMGUI_VERSION_NUM, 19200);
    ImGuiIO& io = ImGui::GetIO();
    // No ini file is read or written.
    io.IniFilename = nullptr;
    ImFont* regular = add_font(kiln::rubik_regular_ttf(), 32.0f);
    ImFont* bold = add_font(kiln::rubik_bold_ttf(), 32.0f);
    ASSERT_NE(regular, nullptr);
    ASSERT_NE(bold, nullptr);
    ImGui::GetStyle().FontSizeBase = 32.0f;
    ASSERT_TRUE(ImGui_ImplSDL3_InitForSDLRenderer(window, renderer));
    ASSERT_TRUE(ImGui_ImplSDLRenderer3_Init(renderer));

    const SDL_Color bg{20, 24, 32, 255};
    for (int frame = 0; frame < 2; ++frame) {
        ImGui_ImplSDLRenderer3_NewFrame();
        ImGui_ImplSDL3_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(480, 160));
        ImGui::Begin("##smoke", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs);
        ImGui::SetCursorPos(ImVec2(16, 16));
        ImGui::PushFont(regular, 32.0f);
        ImGui::TextUnformatted("Kickoff Regular");
        ImGui::PopFont();
        ImGui::SetCursorPos(ImVec2(16, 84));
        ImGui::PushFont(bold, 40.0f);
        ImGui::TextUnformatted("Grumhorn Bold");
        ImGui::PopFont();
        ImGui::End();
        ImGui::Render();
        SDL_SetRenderDrawColor(renderer, bg.r, bg.g, bg.b, 255);
        SDL_RenderClear(renderer);
        ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
        // The second frame is read back before presenting, so the back buffer still holds what was
        // just drawn.
        if (frame == 1) break;
        SDL_RenderPresent(renderer);
    }

    SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr);
    ASSERT_NE(shot, nullptr) << SDL_GetError();
    // The conversion gives ink and the PNG copy the RGBA byte order they assume.
    SDL_Surface* rgba = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(rgba, nullptr);
    // The bands split at the gap between the regular line at y 16 and the larger bold line at y
    // 84.
    int top = ink(rgba, 0, 0, 480, 72, bg);
    int bottom = ink(rgba, 0, 76, 480, 160, bg);
    int margin = ink(rgba, 400, 0, 480, 160, bg);  // right of both texts: should stay empty
    EXPECT_GT(top, 800) << "regular text not drawn";
    EXPECT_GT(bottom, 1200) << "bold text not drawn";
    EXPECT_GT(bottom, top) << "bold at a larger size should cover more pixels";
    EXPECT_LT(margin, 50);

    kiln::Picture pic;
    pic.width = rgba->w;
    pic.height = rgba->h;
    for (int y = 0; y < rgba->h; ++y) {
        // Rows are copied one by one, w*4 bytes each, so any padding at the end of a surface row
        // is left out.
        const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
        pic.rgba.insert(pic.rgba.end(), row, row + rgba->w * 4);
    }
    std::string out = std::string(VK3_BINARY_DIR) + "/ui-smoke.png";
    EXPECT_TRUE(kiln::png_save(out, pic));
    kiln::Picture back;
    ASSERT_TRUE(kiln::png_load(out, back));
    EXPECT_EQ(back.width, 480);
    // The saved file must load back with the same size and the same bytes.
    EXPECT_EQ(back.rgba, pic.rgba);

    // Teardown runs in reverse: the backends before the ImGui context, the renderer before its
    // window, then SDL.
    SDL_DestroySurface(rgba);
    SDL_DestroySurface(shot);
    ImGui_ImplSDLRenderer3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
}
