// The Mods page of the settings panel: the mods that declare options, and one combo per option.
#include <string>

#include "kiln/language.h"
#include "kiln/mod_settings.h"
#include "kiln/visible_text.h"
#include "kiln/ui.h"
#include "settings_blocks.h"
#include "settings_panel_state.h"

namespace kiln::ui {

namespace {

// Names, labels and hints come from a mod's files: shown with the console's escapes, never as
// controls, bidirectional marks or bytes that are no UTF-8.
std::string shown(const std::string& text) { return visible_name(text); }

void big_title(const char* text) {
    ImGui::PushFont(bold_font(), ImGui::GetStyle().FontSizeBase * 1.6f);
    ImGui::TextUnformatted(text);
    ImGui::PopFont();
}

// One table row per option: the label and hint in the first cell, then a combo of the option's
// choices. An option with no choices shows only its label. The current choice is the last one
// whose id equals the stored value; when none matches (stored "x", choices "a" and "b"), index 0
// is shown and nothing is written.
void option_combo(const ModSettings& mod, const ModSetting& option) {
    const std::string label = shown(option.label.get()), hint = shown(option.hint.get());
    row(label.c_str(), hint.empty() ? nullptr : hint.c_str());
    if (option.choices.empty()) return;
    // panel_config() is dereferenced without a check here; mods_page calls options_of only when it
    // is non-null.
    std::string chosen = mod_setting_get(*panel_config(), mod.name, option);
    std::size_t current = 0;
    for (std::size_t i = 0; i < option.choices.size(); ++i)
        if (option.choices[i].id == chosen) current = i;
    // The option's id scopes the fixed "##choice" label, so several combos in one table do not
    // share an ImGui id.
    ImGui::PushID(option.id.c_str());
    if (ImGui::BeginCombo("##choice", shown(option.choices[current].label.get()).c_str())) {
        for (std::size_t i = 0; i < option.choices.size(); ++i) {
            // Index ids keep two choices with the same shown label apart.
            ImGui::PushID(static_cast<int>(i));
            // Picking the choice already in effect writes nothing. Any other pick stores the
            // choice's id, not its label, and saved_change writes the file and calls on_change.
            if (ImGui::Selectable(shown(option.choices[i].label.get()).c_str(), i == current) && i != current) {
                mod_setting_set(*panel_config(), mod.name, option.id, option.choices[i].id);
                saved_change();
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

// One mod's detail view. The back button clears panel_state().mod and returns at once, so
// mods_page shows the list from the next frame on.
void options_of(const ModSettings& mod) {
    if (ImGui::SmallButton("< Mods")) {
        panel_state().mod.clear();
        return;
    }
    ImGui::Spacing();
    big_title(shown(mod.name).c_str());
    ImGui::Spacing();
    ImGui::Spacing();
    // EndTable is called only when begin_settings_table returned true, as its contract requires.
    if (begin_settings_table("mod_options")) {
        for (const ModSetting& option : mod.settings) option_combo(mod, option);
        ImGui::EndTable();
    }
}

// List view: one selectable row per mod. Clicking an enabled one stores its name in
// panel_state().mod, which mods_page reads on the next frame.
void mod_list(const std::vector<ModSettings>& mods) {
    bool in_game = panel_options().in_game;
    big_title("Mods");
    ImGui::TextDisabled("%s", in_game ? tr("Settings of the mods in use.", "Configurações dos mods em uso.")
                                      : tr("Settings of the installed mods.", "Configurações dos mods instalados."));
    ImGui::Spacing();
    ImGui::Spacing();
    if (mods.empty()) {
        italic_note(in_game ? tr("No mod in use has options.", "Nenhum mod em uso tem opções.")
                            : tr("No installed mod has options. Mods are added in the Mods tab.",
                                 "Nenhum mod instalado tem opções. Os mods se adicionam na aba Mods."));
        return;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0, 0.5f));
    // Entries are 1.3 frame heights tall; the arrow below is centred against this same height.
    float height = 1.3f * ImGui::GetFrameHeight();
    for (const ModSettings& mod : mods) {
        std::string label = shown(mod.name);
        if (!mod.version.empty()) label += "  v" + shown(mod.version);
        if (!mod.enabled) label += std::string("  ") + tr("(off)", "(desligado)");
        label += "###" + mod.name;  // the id stays the same when the version or state changes
        // Right edge of the content region, taken before the Selectable moves the cursor, so the
        // arrow can sit flush right on the same row.
        float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
        // Disabled mods are drawn but cannot be clicked; the tooltip below needs AllowWhenDisabled
        // to appear on them.
        ImGui::BeginDisabled(!mod.enabled);
        if (ImGui::Selectable(label.c_str(), false, 0, ImVec2(0, height))) panel_state().mod = mod.name;
        ImGui::EndDisabled();
        if (!mod.enabled) {
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                ImGui::SetTooltip("%s", tr("Turn the mod on in the Mods tab to change its settings.",
                                           "Ligue o mod na aba Mods para mudar as configurações dele."));
        } else {
            const char* arrow = ">";
            // SameLine with an absolute x puts the arrow one arrow-width in from the right edge.
            ImGui::SameLine(right - ImGui::CalcTextSize(arrow).x);
            // Centred on the entry, which is taller than a line of text.
            float y = ImGui::GetCursorPosY();
            // Cursor y is the entry's top after SameLine: with a frame height of 26 and a line
            // height of 18 the entry is 33.8 tall, and the arrow moves down (33.8 - 18) / 2 = 7.9.
            ImGui::SetCursorPosY(y + (height - ImGui::GetTextLineHeight()) * 0.5f);
            ImGui::TextDisabled("%s", arrow);
        }
    }
    ImGui::PopStyleVar();
}

}  // namespace

// Chooses between the list and one mod's options from panel_state().mod. A selection counts only
// while a mod of that name is in mods and enabled; otherwise it is cleared, so a mod turned off or
// gone falls back to the list. When several entries share the name, the last enabled one is used.
void mods_page(const std::vector<ModSettings>& mods) {
    std::string& selected = panel_state().mod;
    const ModSettings* mod = nullptr;
    if (!selected.empty()) {
        for (const ModSettings& entry : mods)
            if (entry.name == selected && entry.enabled) mod = &entry;
    }
    if (!mod) {
        selected.clear();
        mod_list(mods);
        return;
    }
    // Without a store nothing is drawn for a selected mod, since option_combo reads and writes
    // panel_config().
    if (panel_config()) options_of(*mod);
}

}  // namespace kiln::ui
