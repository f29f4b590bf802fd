#pragma once
// The launcher window's own state, shared by the main loop and the home page. GUI thread
// only, except the pending paths (drop_mutex) and the job's atomic flags.
#include <SDL3/SDL.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "job.h"

namespace launcher {

struct Shell {
    Job job;                      // the one build job
    std::mutex drop_mutex;        // guards the two pending paths
    std::string dropped;          // a dump waiting to be prepared
    std::string dropped_save;     // a save waiting to be imported
    uint32_t game_exited_event = 0;
    int screen = 0;               // the page shown (shell.h)
    int settings_from = 0;        // the page that opened Settings, where its Back leads
    bool play_menu = false;
    double home_since = 0;        // UI time the home page was last entered
    bool quit = false;
    bool hidden = false;          // the game runs with the window hidden
    bool game_running = false;    // started here and its end not yet routed
    int game_failed = 0;          // the exit code of a game that ended with an error, 0 when none
    bool game_pak_damaged = false;  // ...and tkvp.pak did not open then
    bool focus_menu = false;
    bool read_only = false;       // the installation folder could not be written at start
    SDL_Window* window = nullptr;
    // the window's minimum size: pages lay out at least this large and scroll in a smaller window
    // (a window manager may ignore the minimum)
    int least_width = 0, least_height = 0;
    SDL_Renderer* renderer = nullptr;
    std::string shot;             // screenshot hook path, empty when off
    int shot_frames = 0;
};

Shell& shell();

// Back to the home page, replaying its entrance.
void show_home();
// Starts the game; see the log for the outcome.
void play(SDL_Window* window);
// Routes a path dropped on the window (or given by a dialog of the mods/saves pages).
void route_drop(const std::string& path);
// Routes one SDL event as the main loop does.
void route_event(const SDL_Event& event);
// Draws one frame of the current page and presents it, unless it would show what the screen
// already shows and no event came since.
void draw_frame();
// Frames rendered and presented so far.
uint64_t frames_presented();
// Escape or the gamepad's east button pressed as "back": not while a pop-up takes it (also one
// that this press just closed) or text is typed.
bool back_key_pressed();
// The loop until quit.
void run_loop();
// What the home page says of a game that ended with an error, "" when there is nothing to say.
std::string game_failure_text();
// After the loop: asks the job to stop and, until its worker has finished, keeps the window
// answering with a line that says what it waits for.
void close_after_job();
// Whether the home page shows the finished job's result: a failure stays until the game is
// played or a later build, here or by another launcher, succeeds (shell_job_result.cpp).
bool job_result_shown();
void job_result_dismiss();
// Page 0's body (home_page.cpp).
void home_page(SDL_Window* window);

}  // namespace launcher
