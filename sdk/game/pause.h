#pragma once
// The pause menu as the game keeps it: shown and hidden by the menu shortcut, the texts of its
// savestate slots, and a line at the bottom of the window that says what failed.
#include <SDL3/SDL.h>
#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kiln/config.h"
#include "kiln/language.h"
#include "savestates.h"
#include "shortcuts.h"

namespace kiln::game {

inline constexpr uint64_t kNoticeMs = 5000;  // how long a failure's line stays

struct Pause {
    bool shown = false;
    std::vector<std::string> slots;  // read again whenever the menu opens or a slot is written
    std::string notice;
    uint64_t notice_until = 0;  // SDL ticks
};

inline void show_pause(Pause& p, const std::string& base) {
    p.shown = true;
    p.slots = slot_texts(base);
}

// Whether the event is the menu shortcut, which shows or hides the menu. While the menu has a
// drop-down list or a confirmation open the press is theirs: ImGui closes a list on Escape and
// the gamepad's east button, a confirmation takes them as Cancel.
inline bool pause_key(Pause& p, const Config& config, const SDL_Event& event, const std::string& base) {
    if (!pressed(config, "menu", event)) return false;
    if (!p.shown)
        show_pause(p, base);
    else if (!ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        p.shown = false;
    return true;
}

inline void pause_notice(Pause& p, const char* text) {
    p.notice = text;
    p.notice_until = SDL_GetTicks() + kNoticeMs;
}

inline void pause_save(Pause& p, const std::string& base, int slot, const std::string& output) {
    if (!save_state(base, slot, output))
        pause_notice(p, tr("The savestate could not be saved. See logs/tkvp.log.",
                           "Não foi possível salvar o savestate. Veja logs/tkvp.log."));
    p.slots = slot_texts(base);
}

// The slot's savestate into main RAM and output; false, with the notice, when it cannot be loaded.
inline bool pause_load(Pause& p, const std::string& base, int slot, std::string& output) {
    if (load_state(base, slot, output)) return true;
    pause_notice(p, tr("The savestate could not be loaded. See logs/tkvp.log.",
                       "Não foi possível carregar o savestate. Veja logs/tkvp.log."));
    return false;
}

inline bool notice_shown(const Pause& p) { return !p.notice.empty() && SDL_GetTicks() < p.notice_until; }

// The notice while it lasts, over everything, the pause menu included.
inline void draw_pause_notice(const Pause& p) {
    if (!notice_shown(p)) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float pad = ImGui::GetFontSize() * 0.5f;
    const ImVec2 size = ImGui::CalcTextSize(p.notice.c_str());
    const ImVec2 at(vp->Pos.x + (vp->Size.x - size.x) * 0.5f, vp->Pos.y + vp->Size.y - size.y - 3 * pad);
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled(ImVec2(at.x - pad, at.y - pad), ImVec2(at.x + size.x + pad, at.y + size.y + pad),
                      IM_COL32(120, 24, 24, 235), pad);
    dl->AddText(at, IM_COL32(255, 255, 255, 255), p.notice.c_str());
}

}  // namespace kiln::game
