#pragma once
// The launcher window's page switch, as the pages see it.
//
// The shell draws one full-window ImGui window "main" per frame. Pages 1..6 get the common
// header row ("< Back" and the title, drawn by the shell) and then their body, which each
// page's owner provides and the shell calls on the GUI thread:
//   1 Settings      launcher::settings_ui()                 (settings_page.cpp)
//   2 Mods          launcher::mods_tab(SDL_Window*); then launcher::mods_take_settings_request()
//                   switches to page 1 when it returns true
//   3 Load game     bool launcher::saves_load_tab(SDL_Renderer*): true = a save was chosen and
//                   recorded; the shell goes home and starts the game
//   4 Updates       launcher::update_ui()
//   5 Achievements  launcher::achievements_tab(SDL_Renderer*)
//   6 Gallery       launcher::gallery_tab(SDL_Renderer*); while launcher::gallery_viewing() is
//                   true the header ignores Escape / the east button
// Pages never start the game themselves: they return true (Load game) or the New game pop-up
// (bool launcher::new_game_popup(), drawn by the home page) does, and the shell calls play.
// Drops: a dropped .zip or folder goes to launcher::mods_drop(path) and page 2, a .sav to
// launcher::saves_drop(path) and page 3; both run on the GUI thread between frames.
// Each frame, on every page, the shell calls launcher::saves_update() first.
#include <string>

namespace launcher {

enum Page : int {
    kPageHome = 0,
    kPageSettings = 1,
    kPageMods = 2,
    kPageLoad = 3,
    kPageUpdates = 4,
    kPageAchievements = 5,
    kPageGallery = 6,
};

// Creates the folder (and its parents) when missing and shows it in the file manager.
// Failures are ignored.
void open_folder(const std::string& path);
// Opens a file or folder with the system's program for it. Failures are ignored.
void show_path(const std::string& path);

// -1, 0 or 1 comparing "major.minor.patch" texts; a hyphen (pre-release) sorts below none.
int compare_versions(const std::string& a, const std::string& b);

// Whether the game this launcher started still runs: one game at a time on the saves.
bool game_running();

// The file's extension with its dot, lower-cased ("" when none): how drops are routed.
std::string drop_extension(const std::string& path);

}  // namespace launcher
