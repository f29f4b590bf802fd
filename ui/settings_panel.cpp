// The settings panel's frame: navigation column, page area and the bottom bar.
#include "kiln/ui/settings_panel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bindings_table.h"
#include "kiln/language.h"
#include "settings_blocks.h"
#include "settings_panel_state.h"
#include "video_page.h"

namespace kiln::ui {

namespace {

// A built-in page: number is the value kept in the panel state's page and matched in draw_page; en
// and pt are the two labels given to tr.
struct BuiltInPage {
    int number;
    const char* en;
    const char* pt;
};

// The navigation lists them in this order; number 6 is skipped when the panel is in game.
constexpr BuiltInPage kPages[] = {
    {1, "Video", "Vídeo"},   {2, "Audio", "Áudio"},    {3, "Controls", "Controles"},
    {4, "Shortcuts", "Atalhos"}, {5, "Mods", "Mods"}, {6, "Launcher", "Launcher"},
};

// Left column: host pages, then built-in ones. A host page is selected as page 0 with extra as its
// index into options.pages; a built-in one by its number.
void navigation() {
    PanelState& state = panel_state();
    const SettingsOptions& options = state.options;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(1, 1, 1, 0.035f));
    // 36% of the available width, capped at 11 font sizes: 900 px available at an 18 px font gives
    // min(324, 198) = 198.
    float width = std::min(0.36f * ImGui::GetContentRegionAvail().x, 11.0f * ImGui::GetFontSize());
    bool open = ImGui::BeginChild("nav", ImVec2(width, 0), ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_NavFlattened);
    // Popped right after BeginChild, which has already taken the colour for the child's
    // background.
    ImGui::PopStyleColor();
    // EndChild below runs whether or not BeginChild returned true, as ImGui requires.
    if (open) {
        if (options.nav_header) options.nav_header();
        ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0, 0.5f));
        float height = ImGui::GetFrameHeight();
        for (std::size_t j = 0; j < options.pages.size(); ++j) {
            bool selected = state.page == 0 && state.extra == j;
            if (ImGui::Selectable(options.pages[j].name.c_str(), selected, 0, ImVec2(0, height))) {
                state.page = 0;
                state.extra = j;
            }
        }
        if (!options.pages.empty()) ImGui::Spacing();
        ImGui::TextDisabled("%s", tr("SETTINGS", "CONFIGURAÇÕES"));
        for (const BuiltInPage& page : kPages) {
            if (page.number == 6 && options.in_game) continue;
            if (ImGui::Selectable(tr(page.en, page.pt), state.page == page.number, 0, ImVec2(0, height)))
                state.page = page.number;
        }
        ImGui::PopStyleVar();
        if (options.nav_footer) {
            // The footer is pinned footer_rows rows, each a frame height with spacing, above the
            // column's bottom. When the pages already reach below that point, max keeps the footer
            // after them instead of overlapping.
            float bottom = ImGui::GetCursorPosY() + ImGui::GetContentRegionAvail().y;
            float y = bottom - options.footer_rows * ImGui::GetFrameHeightWithSpacing();
            ImGui::SetCursorPosY(std::max(y, ImGui::GetCursorPosY()));
            options.nav_footer();
        }
    }
    ImGui::EndChild();
}

// Resets the store through config_load with an empty path, then puts back the path and ui language
// read before it, and saves through saved_change.
void restore_defaults() {
    Config& config = *panel_state().config;
    std::string language = config.get("ui", "language");
    std::string path = config.path;
    config_load("", config);
    config.path = path;
    config.set("ui", "language", language);
    saved_change();
}

void bottom_bar() {
    if (ImGui::Button(tr("Restore defaults", "Restaurar o padrão"))) ImGui::OpenPopup("restore");
    if (confirm("restore", tr("Reset all settings and controls to the defaults?",
                              "Voltar todas as configurações e controles ao padrão?"),
                tr("Restore", "Restaurar")))
        restore_defaults();
    const std::string& status = panel_state().status;
    const char* text = status.empty() ? tr("Everything is saved right away.", "Tudo é salvo na hora.") : status.c_str();
    ImGui::SameLine();
    // The status text is drawn only when it fits on the rest of the line; otherwise it is left out
    // rather than wrapped.
    if (ImGui::CalcTextSize(text).x <= ImGui::GetContentRegionAvail().x) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("%s", text);
    }
}

// Page 0 indexes the host pages by extra, which settings_panel keeps below the number of pages.
void draw_page() {
    PanelState& state = panel_state();
    switch (state.page) {
    case 0: {
        const SettingsOptions::Page& page = state.options.pages[state.extra];
        if (page.draw) page.draw();
        break;
    }
    case 1: video_page(); break;
    case 2: audio_page(); break;
    case 3: controls_page(); break;
    case 4: shortcuts_page(); break;
    case 5: mods_page(state.options.mods); break;
    case 6: launcher_page(); break;
    default: break;
    }
}

}  // namespace

// Stores config, path and options in the shared panel state that the settings blocks act on, then
// draws the navigation and the chosen page. Called every frame inside the host's ImGui window.
void settings_panel(Config& config, const std::string& path, const SettingsOptions& options) {
    PanelState& state = panel_state();
    state.config = &config;
    state.path = path;
    state.options = options;

    // Read once per process, on the first call: KILN_UI_PAGE=mods opens page 5, and KILN_UI_MOD
    // preselects a mod by name, which mods_page drops if no enabled mod matches.
    static bool tested = false;
    if (!tested) {
        tested = true;
        const char* page = std::getenv("KILN_UI_PAGE");
        if (page && std::strcmp(page, "mods") == 0) state.page = 5;
        if (const char* mod = std::getenv("KILN_UI_MOD")) state.mod = mod;
    }
    // The page falls back to Video (1) in three cases: page 6 in game, a host index past the pages
    // list (extra 2 with one host page), or a number outside 0..6.
    if ((state.options.in_game && state.page == 6) || (state.page == 0 && state.extra >= state.options.pages.size()) ||
        state.page < 0 || state.page > 6)
        state.page = 1;

    navigation();

    ImGui::SameLine(0, 2 * ImGui::GetStyle().ItemSpacing.x);
    ImGui::BeginGroup();
    // The page is read once, so the height kept under the child and the bar drawn after it agree
    // even if the page changes while drawing.
    int shown = state.page;
    // One row stays free for the bottom bar; a host page has none, so it gets that row too and
    // keeps room only for the separator (a one-pixel separator takes no layout height).
    float below = ImGui::GetStyle().ItemSpacing.y + (shown != 0 ? ImGui::GetFrameHeightWithSpacing() : 0.0f);
    // A negative height leaves below pixels free under the child.
    if (ImGui::BeginChild("page", ImVec2(0, -below), ImGuiChildFlags_NavFlattened)) draw_page();
    ImGui::EndChild();
    ImGui::Separator();
    if (shown != 0) {
        bottom_bar();
        ImGui::EndGroup();
        // capture_dialog is called only on built-in pages, after the group is closed.
        capture_dialog();
    } else {
        ImGui::EndGroup();
    }
}

}  // namespace kiln::ui
