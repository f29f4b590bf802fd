// Frame brackets: the launcher's plain window frame and the game's overlay frame, which lays the
// UI out in output pixels inside SDL's logical presentation.
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>
#include <imgui_internal.h>

#include "capture_frames.h"
#include "kiln/ui.h"

namespace kiln::ui {

float g_overlay_fit = 1.0f;

namespace {

ImGuiContext* g_moved_context = nullptr;
unsigned int g_moved_up_to = 0;  // id of the last queued input event already looked at

// Mouse positions arrive in window coordinates, but the overlay lays the UI out in output pixels
// from the presentation rectangle's corner: bring each queued position there. Only once: ImGui
// keeps some events for a later frame (a move after a press), and those must not move again.
void move_queued_mouse(bool move, ImVec2 density, float dx, float dy) {
    ImGuiContext* ctx = ImGui::GetCurrentContext();
    const unsigned int newest = ctx->InputEventsNextEventId - 1;
    if (ctx != g_moved_context || newest < g_moved_up_to) {  // another context counts anew
        g_moved_context = ctx;
        g_moved_up_to = 0;
    }
    for (ImGuiInputEvent& e : ctx->InputEventsQueue) {
        if (e.EventId <= g_moved_up_to || !move || e.Type != ImGuiInputEventType_MousePos) continue;
        if (e.MousePos.PosX == -FLT_MAX || e.MousePos.PosY == -FLT_MAX) continue;  // the mouse left
        e.MousePos.PosX = e.MousePos.PosX * density.x - dx;
        e.MousePos.PosY = e.MousePos.PosY * density.y - dy;
    }
    g_moved_up_to = newest;
}

}  // namespace

void begin_frame() {
    ImGui_ImplSDLRenderer3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    capture_frame_start();
    ImGui::NewFrame();
}

void finish_frame() {
    capture_frame_end();
    ImGui::Render();
}

void render_frame(SDL_Renderer* renderer) {
    const ImVec2 fb = ImGui::GetIO().DisplayFramebufferScale;
    SDL_SetRenderScale(renderer, fb.x, fb.y);
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
    SDL_SetRenderScale(renderer, 1.0f, 1.0f);
}

void end_frame(SDL_Renderer* renderer) {
    finish_frame();
    render_frame(renderer);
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
    capture_frame_start();
    ImGuiIO& io = ImGui::GetIO();
    // The platform backend's framebuffer scale is the window's pixel density: output pixels per
    // unit of the mouse position.
    ImVec2 density = io.DisplayFramebufferScale;
    if (density.x <= 0 || density.y <= 0) density = ImVec2(1.0f, 1.0f);
    move_queued_mouse(w > 0, density, rect.x, rect.y);
    if (w > 0) io.DisplaySize = ImVec2(rect.w, rect.h);
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    ImGui::NewFrame();
}

void end_overlay_frame(SDL_Renderer* renderer) {
    capture_frame_end();
    ImGui::Render();
    // The logical presentation multiplies by the fit again; undo it so the UI keeps output size.
    SDL_SetRenderScale(renderer, 1.0f / g_overlay_fit, 1.0f / g_overlay_fit);
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), renderer);
    SDL_SetRenderScale(renderer, 1.0f, 1.0f);
}

}  // namespace kiln::ui
