// The launcher window's main loop: event routing, the page switch and its header, starting
// the game and noticing its end.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "achievements_page.h"
#include "frame_digest.h"
#include "kiln/visible_text.h"
#include "frame_pace.h"
#include "gallery.h"
#include "kiln/config.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/ui.h"
#include "mod_commands.h"
#include "mods_page.h"
#include "paths.h"
#include "process.h"
#include "readiness.h"
#include "saves.h"
#include "settings_page.h"
#include "settings_store.h"
#include "shell.h"
#include "shell_state.h"
#include "update.h"

namespace launcher {

Shell& shell() {
    static Shell* s = new Shell;  // never destroyed: detached workers may outlive the loop
    return *s;
}

void show_home() {
    Shell& s = shell();
    s.screen = kPageHome;
    s.home_since = ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
}

bool game_running() { return shell().game_running; }

std::string game_failure_text() {
    const Shell& s = shell();
    if (s.game_failed == 0) return "";
    if (s.game_pak_damaged)
        return kiln::tr("The game could not start: its data (tkvp.pak) is damaged. Drop the dump on this window "
                        "again to make it anew.",
                        "O jogo não pôde iniciar: os dados dele (tkvp.pak) estão danificados. Arraste o dump para "
                        "esta janela de novo para refazê-los.");
    char text[512];
    std::snprintf(text, sizeof text,
                  kiln::tr("The game ended with an error (code %d); logs/tkvp.log says why. If its data is damaged, "
                           "drop the dump on this window again to make tkvp.pak anew.",
                           "O jogo terminou com um erro (código %d); o logs/tkvp.log diz por quê. Se os dados dele "
                           "estiverem danificados, arraste o dump para esta janela de novo para refazer o tkvp.pak."),
                  s.game_failed);
    return text;
}

void play(SDL_Window* window) {
    Shell& s = shell();
    if (s.game_running) {
        kiln::log_printf("[launcher] the game is already running\n");
        return;
    }
    std::string game = paths().game();
    uint32_t type = s.game_exited_event;
    bool started = start_process({game}, paths().base, [type](int code) {
        SDL_Event event{};
        event.type = type;
        event.user.code = code;
        SDL_PushEvent(&event);  // SDL allows this from any thread
    });
    if (!started) {
        kiln::log_printf("[launcher] cannot start %s\n", game.c_str());
        return;
    }
    kiln::log_printf("[launcher] started the game\n");
    s.game_running = true;
    s.game_failed = 0;
    job_result_dismiss();  // the game was played: an old build failure is old news
    if (!settings().get_bool("launcher", "close_on_play")) return;
    if (settings().get_bool("launcher", "stay_closed")) {
        s.quit = true;
        return;
    }
    SDL_HideWindow(window);
    s.hidden = true;
}

namespace {

// An idle window draws nothing: after input it draws until ImGui has settled, and otherwise it
// builds a frame at each tick and renders it only when it differs from what is on the screen
// (an animation, a job's progress, a download, what a rescan found).
struct Redraw {
    bool dirty = true;      // an event came since the last frame: render it whatever it holds
    uint64_t digest = 0;    // of the frame on the screen
    int unchanged = 0;      // frames in a row that matched it
    uint64_t presented = 0;
};
Redraw g_redraw;
constexpr int kSettleFrames = 2;  // ImGui answers some input a frame or two later
constexpr int kIdleTickMs = 250;  // how soon an idle window shows what changed without input

bool g_popup_was_open = false;  // at the end of the last frame
bool g_closing = false;         // the loop has ended and the window waits for the job

bool any_popup_open() { return ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel); }

bool capture_event(const SDL_Event& e) {
    return e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN ||
           e.type == SDL_EVENT_GAMEPAD_AXIS_MOTION;
}

void page_header(const char* title, bool keys) {
    bool back = ImGui::Button(kiln::tr("< Back", "< Voltar"));
    if (keys && back_key_pressed()) {
        back = true;
        ImGui::SetNavCursorVisible(true);  // the home page focuses the entry that led here
    }
    ImGui::SameLine(0, ImGui::GetFontSize());
    ImGui::PushFont(kiln::ui::bold_font(), ImGui::GetStyle().FontSizeBase * 1.6f);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(title);
    ImGui::PopFont();

    ImVec2 p = ImGui::GetCursorScreenPos();
    float w = ImGui::GetContentRegionAvail().x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + w, p.y + 2), IM_COL32(49, 115, 230, 140));
    dl->AddRectFilled(p, ImVec2(p.x + 3 * ImGui::GetFontSize(), p.y + 2), IM_COL32(255, 210, 31, 255));
    ImGui::Dummy(ImVec2(w, 2));
    ImGui::Spacing();
    if (!back) return;
    Shell& s = shell();
    // a mod's options, opened from the Mods page, lead back there
    if (s.screen == kPageSettings && s.settings_from == kPageMods)
        s.screen = kPageMods;
    else
        show_home();
    s.settings_from = kPageHome;
}

void draw_page() {
    Shell& s = shell();
    switch (s.screen) {
    case kPageSettings:
        page_header(kiln::tr("Settings", "Configurações"), true);
        settings_ui();
        break;
    case kPageMods:
        page_header("Mods", true);
        mods_tab(s.window);
        if (mods_take_settings_request()) {
            s.screen = kPageSettings;
            s.settings_from = kPageMods;
        }
        break;
    case kPageLoad:
        page_header(kiln::tr("Load game", "Carregar jogo"), true);
        if (saves_load_tab(s.renderer)) {
            show_home();
            s.play_menu = false;
            play(s.window);
        }
        break;
    case kPageUpdates:
        page_header(kiln::tr("Updates", "Atualizações"), true);
        update_ui();
        break;
    case kPageAchievements:
        page_header(kiln::tr("Achievements", "Conquistas"), true);
        achievements_tab(s.renderer);
        break;
    case kPageGallery:
        page_header(kiln::tr("Gallery", "Galeria"), !gallery_viewing());
        gallery_tab(s.renderer);
        break;
    default:
        home_page(s.window);
        break;
    }
}

// While the window closes: what it waits for, the job's step and its progress.
void closing_view() {
    Job& job = shell().job;
    const float fs = ImGui::GetFontSize();
    const float pad = 1.6f * fs;
    ImGui::SetCursorPos(ImVec2(pad, ImGui::GetWindowHeight() * 0.35f));
    ImGui::BeginChild("closing", ImVec2(std::min(34 * fs, ImGui::GetContentRegionAvail().x - pad), 0),
                      ImGuiChildFlags_AutoResizeY);
    ImGui::PushFont(kiln::ui::bold_font(), ImGui::GetStyle().FontSizeBase * 1.25f);
    ImGui::TextWrapped("%s", kiln::tr("Closing once this step ends:", "Fechando assim que esta etapa terminar:"));
    ImGui::PopFont();
    {
        std::lock_guard<std::mutex> lock(job.mutex);
        ImGui::TextWrapped("%s", kiln::visible_message(job.step).c_str());
        if (job.progress >= 0)
            ImGui::ProgressBar(float(job.progress), ImVec2(-FLT_MIN, 0));
        else
            ImGui::ProgressBar(-1.0f * float(ImGui::GetTime()), ImVec2(-FLT_MIN, 0), "");
    }
    ImGui::EndChild();
}

// A test run's picture is its 60th frame, or the first after a release check underway has come
// back: the page shows its outcome, and the window's end would stop it. The frames before it
// render only as any frame does.
bool shot_due() {
    Shell& s = shell();
    return !s.shot.empty() && ++s.shot_frames >= 60 && update_snapshot().state != UpdateState::Checking;
}

// The frame as a BMP, then quit.
void take_shot() {
    Shell& s = shell();
    if (SDL_Surface* surface = SDL_RenderReadPixels(s.renderer, nullptr)) {
        if (!SDL_SaveBMP(surface, s.shot.c_str()))
            kiln::log_printf("[launcher] cannot write %s: %s\n", s.shot.c_str(), SDL_GetError());
        SDL_DestroySurface(surface);
    }
    s.quit = true;
}

}  // namespace

uint64_t frames_presented() { return g_redraw.presented; }

bool back_key_pressed() {
    // ImGui closes an open list on Escape before the frame is drawn: a pop-up open at the end of
    // the last frame took this press.
    if (g_popup_was_open || any_popup_open() || ImGui::GetIO().WantTextInput) return false;
    return ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false);
}

void route_event(const SDL_Event& e) {
    Shell& s = shell();
    g_redraw.dirty = true;
    if (e.type == SDL_EVENT_GAMEPAD_ADDED) SDL_OpenGamepad(e.gdevice.which);
    if (settings_capturing() && capture_event(e)) {
        settings_event(e);
        return;
    }
    kiln::ui::process_event(e);
    if (e.type == SDL_EVENT_QUIT) {
        s.quit = true;
    } else if (e.type == SDL_EVENT_DROP_FILE && e.drop.data) {
        route_drop(e.drop.data);
    } else if (s.game_exited_event != 0 && e.type == s.game_exited_event) {
        kiln::log_printf("[launcher] the game closed\n");
        s.game_running = false;
        s.game_failed = e.user.code;
        if (s.game_failed != 0) {
            s.game_pak_damaged = pak_damaged();
            kiln::log_printf("[launcher] the game ended with exit code %d%s\n", s.game_failed,
                             s.game_pak_damaged ? "; tkvp.pak does not open" : "");
        }
        settings_load();  // the game may have changed tkvp.ini
        if (s.hidden) {
            s.hidden = false;
            SDL_ShowWindow(s.window);
            SDL_RaiseWindow(s.window);
            // back as at its first showing: the first menu entry has the focus, and shows it
            s.focus_menu = true;
            ImGui::SetNavCursorVisible(true);
        }
    }
}

void draw_frame() {
    Shell& s = shell();
    kiln::ui::begin_frame();
    if (!g_closing) {  // while closing nothing new is taken up
        saves_update();
        std::lock_guard<std::mutex> lock(s.drop_mutex);
        if (!s.dropped_save.empty()) {
            saves_drop(s.dropped_save);
            s.dropped_save.clear();
            s.screen = kPageLoad;
        }
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    // Smaller than its minimum, the window shows the page at the minimum size, scrolled.
    const ImVec2 least(std::max(vp->WorkSize.x, float(s.least_width)), std::max(vp->WorkSize.y, float(s.least_height)));
    const bool small = least.x > vp->WorkSize.x || least.y > vp->WorkSize.y;
    if (small) ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("main", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     (small ? ImGuiWindowFlags_HorizontalScrollbar : ImGuiWindowFlags_NoScrollbar));
    if (small) {
        ImGui::PopStyleVar();
        ImGui::BeginChild("page", least, ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened,
                          ImGuiWindowFlags_NoScrollbar);
    }
    if (g_closing)
        closing_view();
    else
        draw_page();
    if (small) ImGui::EndChild();
    g_popup_was_open = any_popup_open();
    ImGui::End();
    kiln::ui::finish_frame();
    const ImDrawData* data = ImGui::GetDrawData();
    const uint64_t digest = draw_digest(data);
    const bool shot = shot_due();
    const bool render = g_redraw.dirty || digest != g_redraw.digest || textures_pending(data) || shot;
    g_redraw.dirty = false;
    if (!render) {
        ++g_redraw.unchanged;
        return;
    }
    g_redraw.unchanged = 0;
    g_redraw.digest = digest;
    SDL_SetRenderDrawColor(s.renderer, 11, 14, 31, 255);
    SDL_RenderClear(s.renderer);
    kiln::ui::render_frame(s.renderer);
    if (shot) take_shot();
    SDL_RenderPresent(s.renderer);
    ++g_redraw.presented;
}

void run_loop() {
    Shell& s = shell();
    FramePace pace;
    while (!s.quit) {
        if (s.hidden)
            SDL_WaitEvent(nullptr);
        else if (g_redraw.unchanged >= kSettleFrames && s.shot.empty())  // a test's picture counts frames
            SDL_WaitEventTimeout(nullptr, kIdleTickMs);
        SDL_Event e;
        while (SDL_PollEvent(&e)) route_event(e);
        if (s.hidden) continue;
        if (SDL_GetWindowFlags(s.window) & SDL_WINDOW_MINIMIZED) {
            SDL_Delay(50);
            continue;
        }
        pace_frame(pace, refresh_rate(s.window));
        draw_frame();
    }
}

void close_after_job() {
    Shell& s = shell();
    if (!s.job.started) return;
    s.job.cancel = true;
    // The job stops only at its next step: until then the window answers and says so.
    g_closing = true;
    g_redraw.dirty = true;
    FramePace pace;
    while (!s.job.done) {
        if (g_redraw.unchanged >= kSettleFrames && s.shot.empty()) SDL_WaitEventTimeout(nullptr, kIdleTickMs);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_EVENT_GAMEPAD_ADDED) SDL_OpenGamepad(e.gdevice.which);
            kiln::ui::process_event(e);  // nothing else: no drop or page starts anything now
            g_redraw.dirty = true;
        }
        if (s.hidden || (SDL_GetWindowFlags(s.window) & SDL_WINDOW_MINIMIZED)) {
            SDL_Delay(50);
            continue;
        }
        pace_frame(pace, refresh_rate(s.window));
        draw_frame();
    }
    g_closing = false;
}

}  // namespace launcher
