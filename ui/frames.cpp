// Frame brackets: the launcher's plain window frame and the game's overlay frame, which lays the
// UI out in output pixels inside SDL's logical presentation.
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>
#include <imgui_internal.h>

#include "kiln/ui.h"

namespace kiln::ui {

float g_overlay_fit = 1.0f;

namespace {

// Mouse positions arrive in window pixels, but the overlay's origin is the presentation
// rectangle's corner: move the queued positions there so clicks land on what they point at.
void shift_queued_mouse(float dx, float dy) {
    for (ImGuiInputEvent& e : ImGui::GetCurrentContext()->InputEventsQueue)
        if (e.Type == ImGuiInputEventType_MousePos && e.MousePos.PosX != -FLT_MAX && e.MousePos.PosY != -FLT_MAX) {
            e.MousePos.PosX -= dx;
            e.MousePos.PosY -= dy;
        }
}

}  // namespace

void begin_frame() {
    ImGui_ImplSDLRenderer3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    ImGui::NewFrame();
}

void end_frame(SDL_Renderer* renderer) {
    ImGui::Render();
    const ImVec2 fb = ImGui::GetIO().DisplayFramebufferScale;
    SDL_SetRenderScale(renderer, fb.x, fb.y);
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
    SDL_SetRenderScale(renderer, 1.0f, 1.0f);
}

void begin_overlay_frame(SDL_Renderer* renderer) {
    int w = 0;
    int h = 0;
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    if (!SDL_GetRenderLogicalPresentation(renderer, &w, &h, &mode)) w = h = 0;
    SDL_FRect rect{0, 0, 0, 0};
    if (!SDL_GetRenderLogicalPresentationRect(renderer, &rect)) rect = SDL_FRect{0, 0, 0, 0};
    g_overlay_fit = (w > 0 && rect.w > 0) ? rect.w / float(w) : 1.0f;

    ImGui_ImplSDLRenderer3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    if (w > 0) {
        io.DisplaySize = ImVec2(rect.w, rect.h);
        shift_queued_mouse(rect.x, rect.y);
    }
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    ImGui::NewFrame();
}

void end_overlay_frame(SDL_Renderer* renderer) {
    ImGui::Render();
    // The logical presentation multiplies by the fit again; undo it so the UI keeps output size.
    SDL_SetRenderScale(renderer, 1.0f / g_overlay_fit, 1.0f / g_overlay_fit);
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
    SDL_SetRenderScale(renderer, 1.0f, 1.0f);
}

}  // namespace kiln::ui
