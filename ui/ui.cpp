// The toolkit's context: creation for an SDL window and renderer, events and shutdown.
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include "kiln/ui.h"
#include "look.h"

namespace kiln::ui {

void init(SDL_Window* window, SDL_Renderer* renderer, float scale) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext(nullptr);

    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of the layout is kept between runs
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;

    apply_theme(scale);
    load_fonts(scale);

    ImGui_ImplSDL3_InitForSDLRenderer(window, renderer);
    ImGui_ImplSDLRenderer3_Init(renderer);
}

void shutdown() {
    forget_fonts();
    ImGui_ImplSDLRenderer3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
}

void process_event(const SDL_Event& event) { ImGui_ImplSDL3_ProcessEvent(&event); }

bool cancel_pressed() {
    return ImGui::IsWindowFocused() &&
           (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false));
}

}  // namespace kiln::ui
