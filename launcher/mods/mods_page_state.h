#pragma once
// The Mods page's own state and the pieces its files share (bookkeeping, worker, drawing).
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "mod_library.h"

struct SDL_Window;

namespace launcher::mods {

// GUI thread only.
extern int g_selected;  // index into g_mods, -1 for none
extern int g_remove;    // index whose removal is being confirmed, -1 for none
extern std::string g_listing;
extern double g_listing_time;
extern bool g_working;  // this frame the worker runs or a refresh just started a check

// Set by drops and by the file dialogs' callbacks (any thread).
extern std::mutex g_pending_mutex;
extern std::string g_pending_zip;
extern std::string g_pending_dump;

// The bookkeeping that runs before the page is drawn each frame.
void bookkeeping();
// Rebuilds g_mods from the folder and the enabled list, then starts the game's check.
void refresh();
// Runs job on the worker thread unless one runs; refresh_after asks for a refresh at its end.
void start(std::function<void()> job, bool refresh_after);
// The open-file dialog for a mod (.zip, zip true) or a modified dump (.nds).
void choose(SDL_Window* window, bool zip);
// The open-folder dialog for a mod that is a folder.
void choose_folder(SDL_Window* window);

// What the game's --check-mods report says, by mod file name.
std::map<std::string, ModEntry> parse_check_report(const std::string& text);
// Worker job: runs the game's check and stores its results in g_worker.
void run_check();
// How long the game's check may run before it is stopped, in milliseconds.
extern int g_check_limit_ms;

// "1 warning", "3 warnings" in the current language.
std::string warning_count(size_t n);
// The page itself, after the bookkeeping.
void draw_page(SDL_Window* window);

}  // namespace launcher::mods
