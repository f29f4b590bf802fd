// The SDK's game: the recompiled ARM9 program in an SDL3 window drawn with the shared toolkit.
// Its text output stands on the two screens through the overlay frame; the menu shortcut opens
// the pause menu (savestates and the settings panel, saving tkvp.ini), the screenshot shortcut
// writes a PNG into screenshots/, and achievements that the current save unlocks pop up.
// "--check-mods" prints the report of the enabled mods instead. Without a display the window
// opens on SDL's offscreen driver.
//
// The game ends with 0 when the player quits; the program's own exit status is only a log line,
// "[game] the program ended with exit code N". A game that cannot run its program ends with 1
// (no tkvp.pak, a module that does not load, no window) and a guest fault stops it with 70.
//
// Hooks for automated runs: VK3_GAME_MENU=1 opens the pause menu at once; VK3_GAME_SHOT=1
// presses the screenshot shortcut a second after the program has ended and then quits;
// VK3_GAME_QUIT=1 quits once the program has ended.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame_pace.h"
#include "guest_program.h"
#include "kiln/achievements.h"
#include "kiln/config.h"
#include "kiln/files.h"
#include "kiln/input_libraries.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/own_console.h"
#include "kiln/rom.h"
#include "kiln/save_data.h"
#include "kiln/ui.h"
#include "kiln/ui/achievements_view.h"
#include "kiln/ui/bindings.h"
#include "kiln/ui/pause_menu.h"
#include "kiln/ui/settings_panel.h"
#include "mod_check.h"
#include "pause.h"
#include "savestates.h"
#include "screens.h"
#include "screenshot.h"
#include "shortcuts.h"

namespace {

constexpr int kNoGame = 1;
constexpr double kPopupSeconds = 4.0, kPopupSlide = 0.35;
constexpr uint64_t kShotDelay = 1000;  // ms after the program's end before the hook's screenshot

bool hook(const char* name) {
    const char* value = SDL_getenv(name);
    return value && *value && std::strcmp(value, "0") != 0;
}

// Unlocks what the current save meets and stores it; the new ones' indices.
std::vector<size_t> unlock_achievements(const std::string& base, const kiln::Config& config,
                                        kiln::Achievements& achievements) {
    std::string error;
    if (!achievements.load_definitions(base, error)) return {};
    const std::string save = config.get("game", "save");
    if (save.empty()) return {};
    const std::string path = base + "saves/" + save;
    uint64_t size = 0;
    const uint8_t* data = kiln::map_file(path, size);
    if (!data) return {};
    const kiln::SaveSummary summary = kiln::read_save_data(data, size);
    kiln::unmap_file(data, size);
    achievements.load_state(path);
    std::vector<size_t> fresh = achievements.update(kiln::game_facts(summary));
    for (size_t i : fresh) kiln::log_printf("[achievements] unlocked %s\n", achievements.items[i].id.c_str());
    if (!fresh.empty() && !achievements.save_state(error)) kiln::log_printf("[achievements] %s\n", error.c_str());
    return fresh;
}

// The program's text over the two screens (in the widescreen layout the small ones).
void draw_output(const std::string& output, bool done, int code, const kiln::Config& config,
                 const kiln::game::Screens& screens) {
    const float fit = kiln::ui::g_overlay_fit;
    ImGui::SetNextWindowPos(ImVec2(screens.column.x * fit, screens.column.y * fit));
    ImGui::SetNextWindowSize(ImVec2(screens.column.w * fit, screens.column.h * fit));
    ImGui::Begin("screen", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav);
    ImGui::PushFont(kiln::ui::bold_font(), 0.0f);
    ImGui::TextUnformatted("Velmora Kickoff 3");
    ImGui::PopFont();
    ImGui::Separator();
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(output.data(), output.data() + output.size());
    if (done)
        ImGui::TextDisabled(kiln::tr("The program ended with exit code %d.", "O programa terminou com o código %d."),
                            code);
    else
        ImGui::TextDisabled("%s", kiln::tr("Running...", "Rodando..."));
    const std::string key = kiln::game::first_key(config, "menu");
    if (!key.empty()) ImGui::TextDisabled(kiln::tr("%s: menu", "%s: menu"), key.c_str());
    ImGui::PopTextWrapPos();
    ImGui::End();
}

}  // namespace

int main(int argc, char** argv) {
    kiln::log_set_name("tkvp");  // before anything logs: the launcher's log is not the game's
    const char* sdl_base = SDL_GetBasePath();
    const std::string base = sdl_base ? sdl_base : "./";
    if (argc == 2 && std::strcmp(argv[1], "--check-mods") == 0) return kiln::game::check_mods(base);
    // Started by the launcher the game got a console window of its own: it shows only its own
    // window, its lines stay in logs/tkvp.log.
    const bool console_left = kiln::leave_own_console();
    kiln::Config config;
    const std::string ini = base + "tkvp.ini";
    kiln::config_load(ini, config);
    kiln::set_language(config);
    if (console_left) kiln::log_printf("[game] let go of its own console window\n");
    kiln::RomImage rom;
    if (!rom.open(base + "tkvp.pak")) {
        kiln::log_printf("[game] cannot open %stkvp.pak\n", base.c_str());
        return kNoGame;
    }
    uint32_t entry = 0;
    std::string error;
    if (!kiln::game::load_program(rom, entry, error)) {
        kiln::log_printf("[game] %s\n", error.c_str());
        return kNoGame;
    }

    kiln::keep_input_libraries_loaded();
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        kiln::log_printf("[game] no display (%s): offscreen\n", SDL_GetError());
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        if (!SDL_Init(SDL_INIT_VIDEO)) {
            kiln::log_printf("[game] cannot start SDL: %s\n", SDL_GetError());
            return kNoGame;
        }
    }
    float scale = SDL_GetDisplayContentScale(SDL_GetPrimaryDisplay());
    if (!(scale > 0)) scale = 1;
    kiln::game::Screens screens = kiln::game::screens_for(config);
    int width = 0, height = 0;
    kiln::game::window_size_for(screens, config, scale, width, height);
    SDL_Window* window = SDL_CreateWindow("Velmora Kickoff 3 - The Grumhorn", width, height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, nullptr) : nullptr;
    if (!renderer) {
        kiln::log_printf("[game] cannot open the window: %s\n", SDL_GetError());
        return kNoGame;
    }
    kiln::game::FramePace pace = kiln::game::frame_pace_for(window, SDL_SetRenderVSync(renderer, 1));
    kiln::game::present_screens(renderer, screens);
    kiln::ui::init(window, renderer, scale);
    kiln::ui::merge_japanese_font(scale);  // save, mod and team names hold Japanese
    kiln::log_printf("[game] window open (%s)\n", SDL_GetRendererName(renderer));

    kiln::Achievements achievements;
    std::vector<size_t> popups = unlock_achievements(base, config, achievements);
    if (!config.get_bool("ui", "achievement_popups")) popups.clear();
    double popup_start = -1;

    kiln::ui::SettingsOptions options;
    options.in_game = true;
    options.renderer = SDL_GetRendererName(renderer);
    options.on_change = [&config, &screens, renderer] {
        kiln::set_language(config);
        // a layout chosen in the pause menu shows at once; the window keeps its size
        screens = kiln::game::screens_for(config);
        kiln::game::present_screens(renderer, screens);
    };

    if (!kiln::game::start_program(entry)) {
        kiln::log_printf("[game] cannot start the program's thread\n");
        return kNoGame;
    }
    const bool shot_hook = hook("VK3_GAME_SHOT"), quit_hook = hook("VK3_GAME_QUIT");
    bool quit = false, shot = false;
    int frames_done = 0;
    uint64_t done_at = 0;
    kiln::game::Pause pause;
    if (hook("VK3_GAME_MENU")) kiln::game::show_pause(pause, base);

    unsigned idle_passes = 0, idle_frames = 0;  // after the program ended
    while (!quit) {
        bool changed = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            changed = true;
            if (event.type == SDL_EVENT_QUIT) quit = true;
            if (event.type == SDL_EVENT_GAMEPAD_ADDED) SDL_OpenGamepad(event.gdevice.which);
            const bool input = event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN ||
                               event.type == SDL_EVENT_GAMEPAD_AXIS_MOTION;
            if (input && kiln::ui::capturing()) {
                kiln::ui::capture_event(event);
                continue;
            }
            kiln::ui::process_event(event);
            if (kiln::game::pause_key(pause, config, event, base)) continue;
            if (kiln::game::pressed(config, "screenshot", event)) {
                shot = true;
            } else if (kiln::game::pressed(config, "fullscreen", event)) {
                SDL_SetWindowFullscreen(window, !(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN));
            }
        }
        const bool done = kiln::game::g_guest.done;
        int code = 0;
        {
            std::lock_guard<std::mutex> lock(kiln::game::g_guest.mutex);
            code = kiln::game::g_guest.code;
        }

        // What may change the picture without an event: the running program's output, the pop-ups
        // and the notice while they last, the menu (held gamepad buttons repeat without events),
        // the screenshot hook's wait.
        changed = changed || !done || pause.shown || !popups.empty() || kiln::game::notice_shown(pause) || shot_hook;
        const bool draw = kiln::game::frame_due(pace, changed);
        if (done) {
            ++idle_passes;
            if (draw) ++idle_frames;
        }
        if (!draw) {
            kiln::game::pace_frame(pace, false);
            continue;
        }

        kiln::game::draw_screens(renderer, screens);
        kiln::ui::begin_overlay_frame(renderer);
        draw_output(kiln::game::guest_output(), done, code, config, screens);
        if (pause.shown) {
            std::vector<bool> loadable;
            for (const std::string& text : pause.slots) loadable.push_back(!text.empty() && done);
            int slot = 0;
            switch (kiln::ui::pause_menu(config, ini, options, pause.slots, loadable, slot)) {
            case kiln::ui::kPauseResume: pause.shown = false; break;
            case kiln::ui::kPauseQuit: quit = true; break;
            case kiln::ui::kPauseReset:
                if (!done) break;  // the running program cannot be stopped halfway
                if (!kiln::game::load_program(rom, entry, error) || !kiln::game::start_program(entry)) {
                    kiln::log_printf("[game] cannot restart the program: %s\n", error.c_str());
                    break;
                }
                frames_done = 0;
                pause.shown = false;
                break;
            case kiln::ui::kPauseSave: kiln::game::pause_save(pause, base, slot, kiln::game::guest_output()); break;
            case kiln::ui::kPauseLoad: {
                std::string output;
                if (done && kiln::game::pause_load(pause, base, slot, output)) {
                    std::lock_guard<std::mutex> lock(kiln::game::g_guest.mutex);
                    kiln::game::g_guest.output = output;
                }
                break;
            }
            default: break;
            }
        }
        if (!popups.empty()) {
            const double now = SDL_GetTicks() / 1000.0;
            if (popup_start < 0) popup_start = now;
            const double shown = now - popup_start;
            if (shown >= kPopupSeconds) {
                popups.erase(popups.begin());
                popup_start = -1;
            } else {
                const double t = std::clamp(std::min(shown, kPopupSeconds - shown) / kPopupSlide, 0.0, 1.0);
                const kiln::Achievement& a = achievements.items[popups.front()];
                kiln::ui::achievement_popup(a, renderer, achievements.icon_path(a), float(t));
            }
        }
        kiln::game::draw_pause_notice(pause);
        kiln::ui::end_overlay_frame(renderer);

        if (done && frames_done++ == 0) done_at = SDL_GetTicks();
        if (shot_hook && done && SDL_GetTicks() - done_at >= kShotDelay) shot = true;
        if (shot) {
            kiln::game::take_screenshot(renderer, base);
            shot = false;
            if (shot_hook) quit = true;
        }
        if (quit_hook && frames_done >= 3) quit = true;
        SDL_RenderPresent(renderer);
        kiln::game::pace_frame(pace, true);
    }
    if (idle_passes > 0)
        kiln::log_printf("[game] %u passes after the program ended, %u of them drawn\n", idle_passes, idle_frames);

    bool fault = false;
    if (kiln::game::g_guest.done) {
        std::lock_guard<std::mutex> lock(kiln::game::g_guest.mutex);
        fault = kiln::game::g_guest.fault;
    }
    kiln::ui::shutdown();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    // The program's thread may still run guest code, or sit parked after its exit call: end the
    // process without running destructors under it.
    fflush(stdout);
    fflush(stderr);
    std::_Exit(fault ? kiln::kGuestFault : 0);
}
