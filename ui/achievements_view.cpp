// The achievements list (launcher page) and the unlock pop-up (game), both drawn with ImGui.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kiln/language.h"
#include "kiln/ui.h"
#include "kiln/ui/achievements_view.h"
#include "kiln/visible_text.h"

namespace kiln::ui {
namespace {

// One square icon; a "?" tile when there is no texture. Locked icons are dimmed.
void icon_at(ImDrawList* list, SDL_Texture* texture, ImVec2 pos, float size, bool unlocked, float alpha) {
    const ImVec2 end(pos.x + size, pos.y + size);
    const float rounding = 0.12f * size;
    if (texture) {
        // Locked icons get a grey tint at 0.45 and 55% of the requested opacity, and alpha fades
        // both cases together.
        const ImVec4 tint = unlocked ? ImVec4(1, 1, 1, alpha) : ImVec4(0.45f, 0.45f, 0.45f, 0.55f * alpha);
        list->AddImageRounded(ImTextureRef(ImTextureID(texture)), pos, end, ImVec2(0, 0), ImVec2(1, 1),
                              ImGui::GetColorU32(tint), rounding);
        return;
    }
    // Without a texture, a faint rounded tile with a "?" at half the icon size stands in, placed
    // by eye near the middle.
    list->AddRectFilled(pos, end, ImGui::GetColorU32(ImVec4(1, 1, 1, 0.08f * alpha)), rounding);
    list->AddText(ImGui::GetFont(), 0.5f * size, ImVec2(pos.x + 0.36f * size, pos.y + 0.22f * size),
                  ImGui::GetColorU32(ImVec4(1, 1, 1, 0.35f * alpha)), "?");
}

// "Unlocked " and the time, shortened to date and minutes in the reader's order.
std::string unlocked_line(const std::string& at) {
    // The slices take the year from 0..3, the month from 5..6, the day from 8..9 and hours:minutes
    // from 11..15. A string of 15 characters or fewer is shown unchanged. Portuguese gets
    // day/month/year, other languages get the first ten characters as they stand.
    std::string when = at;
    if (at.size() > 15) {
        if (language() == Language::pt)
            when = at.substr(8, 2) + "/" + at.substr(5, 2) + "/" + at.substr(0, 4) + " " + at.substr(11, 5);
        else
            when = at.substr(0, 10) + " " + at.substr(11, 5);
    }
    return tr("Unlocked ", "Desbloqueada em ") + when;
}

}  // namespace

void achievements_list(const Achievements& achievements, SDL_Renderer* renderer) {
    if (achievements.items.empty()) {
        ImGui::TextWrapped("%s", tr("No achievements found (achievements/achievements.json next to the game).",
                                    "Nenhuma conquista encontrada (achievements/achievements.json ao lado do jogo)."));
        return;
    }
    const int total = int(achievements.items.size());
    const int unlocked = achievements.unlocked_count();
    char count[64];
    std::snprintf(count, sizeof count, tr("%d of %d unlocked", "%d de %d desbloqueadas"), unlocked, total);
    ImGui::TextUnformatted(count);
    ImGui::PushStyleColor(ImGuiCol_PlotHistogram, kAccent);
    // total is at least 1 here because the empty case returned above, so the division is defined.
    ImGui::ProgressBar(float(unlocked) / float(total), ImVec2(-FLT_MIN, 0.45f * ImGui::GetFontSize()), "");
    ImGui::PopStyleColor();
    ImGui::Spacing();

    // Newest unlocks first, then the locked ones in definition order.
    std::vector<const Achievement*> order;
    for (const Achievement& a : achievements.items) order.push_back(&a);
    // Unlocked sorts before locked, and later unlocked_at before earlier, compared as strings,
    // which matches time order only for fixed-width timestamps. Any pair with a locked first
    // element compares as not less, and stable_sort keeps definition order among the locked ones
    // and among equal times.
    std::stable_sort(order.begin(), order.end(), [&](const Achievement* a, const Achievement* b) {
        const AchievementStatus& sa = achievements.status(a->id);
        const AchievementStatus& sb = achievements.status(b->id);
        if (!sa.unlocked) return false;
        return !sb.unlocked || sa.unlocked_at > sb.unlocked_at;
    });

    const float icon = 2.6f * ImGui::GetFontSize();
    // When the table is not visible ImGui wants no EndTable, so the function returns straight
    // away.
    if (!ImGui::BeginTable("achievements", 2, ImGuiTableFlags_PadOuterX | ImGuiTableFlags_RowBg)) return;
    ImGui::TableSetupColumn("icon", ImGuiTableColumnFlags_WidthFixed, icon);
    ImGui::TableSetupColumn("text", ImGuiTableColumnFlags_WidthStretch);
    const ImVec4 disabled = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
    for (const Achievement* a : order) {
        const AchievementStatus& s = achievements.status(a->id);
        const bool shown = s.unlocked || !a->hidden;
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        SDL_Texture* texture = shown ? png_texture(renderer, achievements.icon_path(*a)) : nullptr;
        icon_at(ImGui::GetWindowDrawList(), texture, ImGui::GetCursorScreenPos(), icon, s.unlocked, 1.0f);
        // Drawing on the draw list does not move the cursor, so the Dummy reserves the icon's
        // space and sets the row's height.
        ImGui::Dummy(ImVec2(icon, icon));

        ImGui::TableSetColumnIndex(1);
        // names and descriptions come from the definitions file
        const std::string name = shown ? visible_name(a->name()) : std::string("???");
        if (s.unlocked)
            ImGui::TextUnformatted(name.c_str());
        else
            ImGui::TextColored(disabled, "%s", name.c_str());
        ImGui::PushStyleColor(ImGuiCol_Text, disabled);
        ImGui::TextWrapped("%s", shown ? visible_message(a->description()).c_str() : tr("Secret achievement.", "Conquista secreta."));
        ImGui::PopStyleColor();
        if (s.unlocked) ImGui::TextColored(kAccentHover, "%s", unlocked_line(s.unlocked_at).c_str());
    }
    ImGui::EndTable();
}

void achievement_popup(const Achievement& achievement, SDL_Renderer* renderer, const std::string& icon_path,
                       float t) {
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    // s is the base text size: display height / 34, clamped to 13..40. A 720-pixel-tall display
    // gives about 21.2.
    const float s = std::clamp(d.y / 34.0f, 13.0f, 40.0f);
    const float title_size = 0.8f * s;
    const float pad = 0.6f * s;
    const float icon = 2.4f * s;
    const char* title = tr("Achievement unlocked!", "Conquista desbloqueada!");
    const std::string name = visible_name(achievement.name());

    ImFont* font = ImGui::GetFont();
    const float title_w = font->CalcTextSizeA(title_size, FLT_MAX, 0.0f, title).x;
    const float name_w = font->CalcTextSizeA(s, FLT_MAX, 0.0f, name.c_str()).x;
    // The width fits the wider of the two text lines plus the icon and three paddings, capped so
    // the box keeps one padding from each side of the display.
    const float w = std::min(d.x - 2 * pad, std::max(title_w, name_w) + icon + 3 * pad);
    const float h = 2 * pad + icon;
    const float x0 = d.x - w - pad;
    // t = 0 puts the box's top at -h, just above the screen, and t = 1 puts it at pad. The same t
    // is used as the opacity.
    const float y0 = pad - (pad + h) * (1.0f - t);  // slides down from just above the screen

    // The foreground list draws above every ImGui window, so the pop-up needs no window of its
    // own.
    ImDrawList* list = ImGui::GetForegroundDrawList();
    const ImVec2 box_min(x0, y0);
    const ImVec2 box_max(x0 + w, y0 + h);
    list->AddRectFilled(box_min, box_max, ImGui::GetColorU32(ImVec4(0.07f, 0.08f, 0.10f, 0.92f * t)), 0.4f * s);
    list->AddRect(box_min, box_max, ImGui::GetColorU32(ImVec4(kAccent.x, kAccent.y, kAccent.z, t)), 0.4f * s, 0,
                  std::max(s / 10.0f, 1.0f));
    icon_at(list, png_texture(renderer, icon_path), ImVec2(x0 + pad, y0 + pad), icon, true, t);

    // The clip cuts a long name one padding before the box's right edge.
    list->PushClipRect(box_min, ImVec2(box_max.x - pad, box_max.y), true);
    const float x = x0 + 2 * pad + icon;
    // Centres vertically a block one title line plus about one name line tall.
    const float y = y0 + (h - (1.15f * s + title_size)) / 2;
    list->AddText(font, title_size, ImVec2(x, y), ImGui::GetColorU32(ImVec4(1.0f, 0.82f, 0.3f, t)), title);
    list->AddText(font, s, ImVec2(x, y + 1.15f * title_size), ImGui::GetColorU32(ImVec4(1, 1, 1, t)), name.c_str());
    list->PopClipRect();
}

}  // namespace kiln::ui
