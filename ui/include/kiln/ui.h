#pragma once
// kiln::ui: the Dear ImGui layer shared by the launcher and the game. Context, shared look
// (style, colours, the two Rubik faces with a system fallback face) and the frame brackets.
//
// A host calls init once after its window and renderer exist; per frame process_event for each
// event, begin_frame (or begin_overlay_frame), its drawing, end_frame (or end_overlay_frame),
// then SDL_RenderPresent itself; shutdown once before the renderer is destroyed.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace kiln::ui {

// The palette (red, green, blue, alpha in 0..1).
inline constexpr ImVec4 kAccent{49 / 255.0f, 115 / 255.0f, 230 / 255.0f, 1.0f};
inline constexpr ImVec4 kAccentHover{74 / 255.0f, 136 / 255.0f, 240 / 255.0f, 1.0f};
inline constexpr ImVec4 kAccentActive{16 / 255.0f, 74 / 255.0f, 172 / 255.0f, 1.0f};
inline constexpr ImVec4 kYellow{255 / 255.0f, 210 / 255.0f, 31 / 255.0f, 1.0f};

// Output pixels per logical pixel of the game's presentation; set by begin_overlay_frame.
extern float g_overlay_fit;

// scale: the display content scale the host computed (the launcher passes its window's).
void init(SDL_Window* window, SDL_Renderer* renderer, float scale);
// The bold face; null before init.
ImFont* bold_font();
// Merges a TrueType file into one face of the atlas (the regular face is the atlas's first
// font), for characters that face lacks; false when the face is unknown or the file unreadable.
bool merge_font_file(ImFont* into, const char* path, float size_pixels);
// A font file and the number of the face in it (a collection, .ttc, holds several).
struct FontFile {
    std::string path;
    int face = 0;
};
// Merges the first of the files that exists and loads into the regular and the bold face at
// size pixels; the path merged, "" when none.
std::string merge_first_font(const std::vector<FontFile>& files, float size_pixels);
// After init: a Japanese face of the system merged into both faces at 18 * scale pixels, for
// names the player's system gave (on Windows its Japanese UI font, elsewhere what fontconfig
// offers for the language); the path merged, "" when the system has none.
std::string merge_japanese_font(float scale);
void shutdown();

void process_event(const SDL_Event& event);
// Escape or the gamepad's east button pressed while the current window has focus: Cancel for a
// modal dialog, which ImGui itself leaves open on them.
bool cancel_pressed();

// The launcher window's frame. end_frame renders but does not present.
void begin_frame();
void end_frame(SDL_Renderer* renderer);
// end_frame in two halves, for a host that leaves an unchanged frame unrendered: finish_frame
// ends the ImGui frame (its draw data is then ImGui::GetDrawData()), render_frame draws it.
void finish_frame();
void render_frame(SDL_Renderer* renderer);

// The game's frame, laid out in output pixels inside the renderer's logical presentation.
void begin_overlay_frame(SDL_Renderer* renderer);
void end_overlay_frame(SDL_Renderer* renderer);

}  // namespace kiln::ui
