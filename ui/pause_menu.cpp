// The game's pause menu: the settings panel with the game's own header, footer and a first page
// of savestate slots. The game carries out what the player chose.
#include <algorithm>
#include <string>

#include "kiln/config.h"
#include "kiln/language.h"
#include "kiln/ui.h"
#include "kiln/ui/pause_menu.h"
#include "kiln/ui/settings_panel.h"
#include "settings_blocks.h"

namespace kiln::ui {
namespace {

void header(int& result) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushFont(bold_font(), style.FontSizeBase * 1.5f);
    ImGui::TextUnformatted(tr("Paused", "Pausado"));
    ImGui::PopFont();
    ImGui::Spacing();
    ImGui::PushStyleColor(ImGuiCol_Button, kAccent);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kAccentHover);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, kAccentActive);
    // Width -FLT_MIN stretches the button to the column's right edge.
    if (ImGui::Button(tr("Resume", "Continuar"), ImVec2(-FLT_MIN, ImGui::GetFrameHeight() * 1.3f))) result = kPauseResume;
    // Pops the three colours pushed above; the count must match the pushes.
    ImGui::PopStyleColor(3);
    ImGui::Spacing();
    ImGui::Spacing();
}

// Both buttons only open confirmations; result is set only in the frame a modal's OK is clicked.
// pause_menu keeps footer_rows at 2 so these two buttons fit at the bottom of the column.
void footer(int& result) {
    if (ImGui::Button(tr("Reset", "Reiniciar"), ImVec2(-FLT_MIN, 0))) ImGui::OpenPopup("restart");
    if (ImGui::Button(tr("Quit game", "Sair do jogo"), ImVec2(-FLT_MIN, 0))) ImGui::OpenPopup("quit");
    if (confirm("restart",
                tr("Go back to the title screen? Progress since the last save will be lost.",
                   "Voltar à tela de título? O progresso desde o último save será perdido."),
                tr("Reset", "Reiniciar")))
        result = kPauseReset;
    if (confirm("quit",
                tr("Close the game? Progress since the last save will be lost.",
                   "Fechar o jogo? O progresso desde o último save será perdido."),
                tr("Quit", "Sair")))
        result = kPauseQuit;
}

// Host page with one row per slot text. Save on an empty slot reports at once; on a used slot it
// opens the "replace" confirmation first. Load is enabled only where loadable holds a true flag at
// that index.
void savestates_page(const std::vector<std::string>& texts, const std::vector<bool>& loadable, int& result,
                     int& slot) {
    ImGui::PushFont(bold_font(), ImGui::GetStyle().FontSizeBase * 1.6f);
    ImGui::TextUnformatted("Savestates");
    ImGui::PopFont();
    // wrapped: the page is narrow on a small game window
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("%s", tr("The game exactly as it is now, to come back to this point later.",
                                "O jogo exatamente como está agora, para voltar a este ponto depois."));
    ImGui::PopStyleColor();
    ImGui::Spacing();
    ImGui::Spacing();

    if (begin_settings_table("states")) {
        for (size_t i = 0; i < texts.size(); ++i) {
            // Slots are shown and reported from 1, so index 0 is "Slot 1".
            const int n = int(i) + 1;
            const std::string label = "Slot " + std::to_string(n);
            row(label.c_str(), texts[i].empty() ? tr("Empty", "Vazio") : texts[i].c_str());
            // PushID(i) scopes both buttons and the "replace" popup, so each slot has its own
            // popup even though the id string repeats.
            ImGui::PushID(int(i));
            // Two equal buttons fill the cell: 300 px available with 8 px spacing gives 146 px
            // each.
            const float w = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
            if (ImGui::Button(tr("Save", "Salvar"), ImVec2(w, 0))) {
                if (texts[i].empty()) {
                    result = kPauseSave;
                    slot = n;
                } else {
                    ImGui::OpenPopup("replace");
                }
            }
            ImGui::SameLine();
            // A slot without a flag is not loadable.
            ImGui::BeginDisabled(!(i < loadable.size() && loadable[i]));
            if (ImGui::Button(tr("Load", "Carregar"), ImVec2(w, 0))) {
                result = kPauseLoad;
                slot = n;
            }
            ImGui::EndDisabled();
            const std::string message =
                tr("Replace the savestate in ", "Substituir o savestate do ") + label + "?";
            // confirm runs every frame for each slot so an open modal keeps being drawn; it
            // returns true only when Replace is clicked, and then result and slot are written
            // together.
            if (confirm("replace", message.c_str(), tr("Replace", "Substituir"))) {
                result = kPauseSave;
                slot = n;
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::Spacing();
    ImGui::TextWrapped("%s", tr("Each slot is a file in the savestates folder, next to the game. The shortcuts (under "
                                "Shortcuts) save and load the chosen slot. Loading does not change the game's own save.",
                                "Cada slot é um arquivo na pasta savestates, ao lado do jogo. Os atalhos (em Atalhos) "
                                "salvam e carregam no slot escolhido. O save do próprio jogo não é alterado ao carregar."));
}

}  // namespace

// Draws the whole menu as one fixed, centred window every frame. Returns kPauseNothing unless a
// control was activated; slot is written only together with kPauseSave or kPauseLoad.
int pause_menu(Config& config, const std::string& path, const SettingsOptions& options,
               const std::vector<std::string>& slot_texts, const std::vector<bool>& loadable, int& slot) {
    ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The menu grows with the screen: 36 lines of text fill three quarters of its height.
    style.FontScaleMain = std::clamp(viewport->WorkSize.y * 0.75f / 36.0f / style.FontSizeBase, 1.0f, 3.0f);
    // Effective pixel size of the text: a base of 18 on a 1080-high work area gives 1080 * 0.75 /
    // 36 / 18 = 1.25, so 22.5 px at a DPI scale of 1. The scale is written into the shared style
    // and not restored here.
    const float font = style.FontSizeBase * style.FontScaleMain * style.FontScaleDpi;

    // The window is 64 by 36 effective font sizes, capped at 92% of the work area in each
    // direction: at 22.5 px that is 1440 by 810, cut to 1177.6 wide on a 1280-wide screen.
    ImGui::SetNextWindowSize(ImVec2(std::min(64 * font, 0.92f * viewport->WorkSize.x),
                                    std::min(36 * font, 0.92f * viewport->WorkSize.y)));
    // Pivot (0.5, 0.5) at the viewport centre, applied every frame, keeps the window centred.
    ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + viewport->Size.x / 2, viewport->Pos.y + viewport->Size.y / 2),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::Begin("pause", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings);

    int result = kPauseNothing;
    // A copy of the host's options, so adding the header, footer and Savestates page leaves the
    // caller's value untouched.
    SettingsOptions menu = options;
    // The lambdas capture result by reference and are called from settings_panel below, before
    // result is returned.
    menu.nav_header = [&result] { header(result); };
    menu.nav_footer = [&result] { footer(result); };
    menu.footer_rows = 2;
    SettingsOptions::Page savestates;
    savestates.name = "Savestates";
    savestates.draw = [&] { savestates_page(slot_texts, loadable, result, slot); };
    // Inserted ahead of the host's pages, so Savestates is host page index 0.
    menu.pages.insert(menu.pages.begin(), savestates);
    settings_panel(config, path, menu);
    ImGui::End();
    return result;
}

}  // namespace kiln::ui
