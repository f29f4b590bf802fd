// The Mods page as the player sees it: help, actions, the table of mods with switches, order,
// status and per-mod buttons, the selected mod's details and the removal dialog.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "kiln/links.h"
#include "kiln/errors.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/visible_text.h"
#include "kiln/ui/settings_panel.h"
#include "mods_page_state.h"
#include "shell.h"

namespace launcher::mods {

namespace {

// Text colours as RGBA in 0..1: kGood for "ok" and a success status, kWarning for warnings and a
// stopped check, kBad for errors.
const ImVec4 kGood{0.6f, 0.85f, 0.6f, 1.0f};
const ImVec4 kWarning{0.95f, 0.8f, 0.4f, 1.0f};
const ImVec4 kBad{1.0f, 0.45f, 0.4f, 1.0f};

// Guards g_selected and g_remove, which use -1 for "none" and can point past the end after a
// refresh or a deletion shrinks g_mods.
bool valid(int index) { return index >= 0 && index < int(g_mods.size()); }

// A mod's texts come from its files and its name: shown with the escapes the console shows,
// never as controls, bidirectional marks or bytes that are no UTF-8.
std::string shown(const std::string& text) { return kiln::visible_name(text); }

// A reference into the style, which outlives the frame, so wrapped can take its address.
const ImVec4& disabled_colour() { return ImGui::GetStyle().Colors[ImGuiCol_TextDisabled]; }

// The text goes through "%s", so a '%' in a mod's description or name is printed and not read as a
// format.
void wrapped(const std::string& text, const ImVec4* colour = nullptr) {
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    ImGui::TextWrapped("%s", text.c_str());
    if (colour) ImGui::PopStyleColor();
}

// Hover text that also shows over a disabled item.
void tooltip(const std::string& text) {
    // AllowWhenDisabled lets the Settings button explain itself while its mod is off.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text.c_str());
}

const char* kind_label(const ModEntry& m) { return m.is_zip ? kiln::tr("File", "Arquivo") : kiln::tr("Folder", "Pasta"); }

// The file choices only store a path in the pending slots; bookkeeping starts the install on a
// later frame when the worker is idle.
void actions_row(SDL_Window* window) {
    // a mod is a .zip or a folder, and one file dialog cannot pick both
    if (ImGui::Button(kiln::tr("Add mod (.zip or folder)...", "Adicionar mod (.zip ou pasta)..."))) ImGui::OpenPopup("add");
    tooltip(kiln::tr("Copies the .zip or the folder to the game's mods folder. What you choose is not changed or moved.",
                     "Copia o .zip ou a pasta para a pasta mods do jogo. O que você escolher não é alterado nem movido."));
    if (ImGui::BeginPopup("add")) {
        if (ImGui::Selectable(kiln::tr("A .zip file...", "Um arquivo .zip..."))) choose(window, true);
        if (ImGui::Selectable(kiln::tr("A folder...", "Uma pasta..."))) choose_folder(window);
        ImGui::EndPopup();
    }
    ImGui::SameLine();
    if (ImGui::Button(kiln::tr("Create from a modified dump...", "Criar de um dump modificado..."))) choose(window, false);
    tooltip(kiln::tr("A translation or hack as an .nds becomes a mod with the files it changes.\n"
                     "It only works if the dump's code is the original game's.",
                     "Uma tradução ou um hack em .nds vira um mod com os arquivos que ele muda.\n"
                     "Só funciona se o código do dump for o do jogo original."));
    ImGui::SameLine();
    if (ImGui::Button(kiln::tr("Open the mods folder", "Abrir a pasta mods"))) open_folder(mods_dir());
    ImGui::SameLine();
    // g_working is set while the worker runs or a refresh just ran, so Refresh cannot pile up
    // requests then.
    ImGui::BeginDisabled(g_working);
    // Only raises the flag; bookkeeping does the refresh on its next frame when the worker is not
    // busy.
    if (ImGui::Button(kiln::tr("Refresh", "Atualizar"))) g_worker.refresh.store(true);
    ImGui::EndDisabled();
}

void status_line() {
    std::string text;
    bool error = false;
    bool stopped = false;
    {
        // The worker thread writes the status, so the three values are copied under the mutex and
        // drawn after it is released.
        std::lock_guard<std::mutex> lock(g_worker.mutex);
        text = g_worker.status;
        error = g_worker.status_error;
        stopped = g_worker.check_stopped;
    }
    if (!text.empty()) wrapped(shown(text), error ? &kBad : &kGood);
    if (stopped) {
        char note[256];
        // The limit is shown in whole seconds by integer division: 1500 ms would read as 1 second.
        std::snprintf(note, sizeof note,
                      kiln::tr("The game did not finish checking the mods within %d seconds and was stopped, so the "
                               "list shows no results. Refresh to try again.",
                               "O jogo não terminou de conferir os mods em %d segundos e foi interrompido, então a "
                               "lista fica sem resultados. Use Atualizar para tentar de novo."),
                      g_check_limit_ms / 1000);
        wrapped(note, &kWarning);
    }
}

void status_cell(const ModEntry& m) {
    // Precedence: any error or reading problem wins, then an unchecked mod ("checking..." only
    // while the worker runs), then ok; a mod with both errors and warnings shows "error".
    if (!m.errors.empty() || !m.problem.empty())
        ImGui::TextColored(kBad, "%s", kiln::tr("error", "com erro"));
    else if (!m.checked)
        ImGui::TextDisabled("%s", g_working ? kiln::tr("checking...", "conferindo...") : "-");
    else if (m.warnings.empty())
        ImGui::TextColored(kGood, "ok");
    else
        ImGui::TextColored(kWarning, "%s", warning_count(m.warnings.size()).c_str());
}

// The details' height as last drawn: the table takes the page's height but that.
float g_details_height = 0;

// Height of the details area below the table: what it needed last frame, within a part of the page.
float details_height() {
    const float avail = ImGui::GetContentRegionAvail().y;
    const float least = ImGui::GetTextLineHeightWithSpacing();
    // The clamp keeps at least one line, at most 45% of the space left. With 600 available and 20
    // per line: a first frame's 0 gives 20, 100 stays 100, and 400 becomes 270.
    return std::clamp(g_details_height, least, std::max(least, avail * 0.45f));
}

void mods_table(float details_h) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The table takes what the details and the two spacings leave. With 500 available, details 100
    // and spacing 4, that is 392, but never under six rows' height.
    const float rest = ImGui::GetContentRegionAvail().y - details_h - 2 * style.ItemSpacing.y;
    const float height = std::max(rest, 6 * ImGui::GetFrameHeightWithSpacing());
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY;
    // EndTable may only be called when BeginTable returned true, so a clipped table returns here
    // without it.
    if (!ImGui::BeginTable("mods", 3, flags, ImVec2(0.0f, height))) return;
    // Freezes the header row so it stays visible while the rows scroll.
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn(kiln::tr("On", "Ligado"), ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("Mod", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn(kiln::tr("Status", "Estado"), ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableHeadersRow();

    bool switched = false;
    int moved = -1, other = -1;
    const int count = int(g_mods.size());
    for (int i = 0; i < count; ++i) {
        ModEntry& m = g_mods[size_t(i)];
        ImGui::TableNextRow();
        // Rows share widget labels ("##on", "##up"), so the index keeps their ids apart.
        ImGui::PushID(i);

        ImGui::TableSetColumnIndex(0);
        // Writes straight into the entry; the change is saved after the loop.
        if (ImGui::Checkbox("##on", &m.enabled)) switched = true;

        ImGui::TableSetColumnIndex(1);
        // the name is drawn as text, so "##" in it is shown and not taken for an id
        const ImVec2 start = ImGui::GetCursorScreenPos();
        // The selectable carries no label and spans the cell; AllowOverlap lets the name drawn on
        // top, and the row's other widgets, still take the mouse.
        if (ImGui::Selectable("##mod", i == g_selected, ImGuiSelectableFlags_AllowOverlap)) g_selected = i;
        ImGui::SameLine();
        // Going back to the saved position puts the name text over the selectable instead of after
        // it.
        ImGui::SetCursorScreenPos(start);
        ImGui::TextUnformatted(shown(m.name).c_str());
        if (!m.version.empty()) {
            ImGui::SameLine();
            ImGui::TextDisabled("v%s", shown(m.version).c_str());
        }
        // A language is shown only for a mod of type "translation".
        if (m.type == "translation" && !m.language.empty()) {
            ImGui::SameLine();
            ImGui::TextDisabled("%s", shown(m.language).c_str());
        }
        // The file name is added when it differs from the mod's name, for example a file Kits.zip
        // whose name is Kits.
        if (m.file != m.name) {
            ImGui::SameLine();
            ImGui::TextDisabled("%s", shown(m.file).c_str());
        }

        ImGui::TableSetColumnIndex(2);
        status_cell(m);
        ImGui::SameLine();
        // Up is disabled on the first row and Down on the last, so the neighbour index stays
        // inside the list.
        ImGui::BeginDisabled(i == 0);
        // The comma operator records both the row and its neighbour; the swap waits until every
        // row is drawn, so no entry is drawn twice or skipped this frame.
        if (ImGui::ArrowButton("##up", ImGuiDir_Up)) moved = i, other = i - 1;
        ImGui::EndDisabled();
        ImGui::SameLine();
        ImGui::BeginDisabled(i == count - 1);
        if (ImGui::ArrowButton("##down", ImGuiDir_Down)) moved = i, other = i + 1;
        ImGui::EndDisabled();
        if (!m.settings.empty()) {
            ImGui::SameLine();
            ImGui::BeginDisabled(!m.enabled);
            // Settings open only for a mod that is on; the button is also disabled otherwise.
            if (ImGui::Button(kiln::tr("Settings", "Configurar")) && m.enabled) {
                kiln::ui::open_mod_settings(m.name);
                g_open_settings = true;
            }
            ImGui::EndDisabled();
            tooltip(m.enabled ? kiln::tr("The mod's settings.", "As configurações do mod.")
                              : kiln::tr("Turn the mod on to change its settings.",
                                         "Ligue o mod para mudar as configurações dele."));
        }
        ImGui::SameLine();
        // Only marks the row; removal_dialog, drawn later this frame, opens the confirmation.
        if (ImGui::Button(kiln::tr("Remove", "Remover"))) g_remove = i;
        tooltip(kiln::tr("Deletes mods/", "Apaga mods/") + shown(m.file) +
                kiln::tr(" (asks first). The original is not touched.", " (pede confirmação). O original não é mexido."));

        ImGui::PopID();
    }
    // An empty list still gets one row, so the table shows why it is empty.
    if (count == 0) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(1);
        ImGui::TextDisabled("%s", kiln::tr("No mods in the mods folder.", "Nenhum mod na pasta mods."));
    }
    const bool swapped = moved >= 0 && other >= 0 && other < count;  // a disabled widget can still be activated by code
    if (swapped) {
        std::swap(g_mods[size_t(moved)], g_mods[size_t(other)]);
        // The selection follows the moved mod: with row 3 selected and moved up, it becomes 2;
        // with row 2 selected while row 3 moves up, it becomes 3.
        if (g_selected == moved)
            g_selected = other;
        else if (g_selected == other)
            g_selected = moved;
    }
    ImGui::EndTable();
    // The new order and switches are saved at once, and the flag makes bookkeeping rebuild g_mods
    // from them on its next idle frame.
    if (swapped || switched) {
        save_enabled();
        g_worker.refresh.store(true);
    }
}

// Draws the selected mod from g_mods, or a hint when nothing valid is selected.
void details_body() {
    if (!valid(g_selected)) {
        wrapped(kiln::tr("Pick a mod in the list to see its details. To make your own, see docs/modding/MODS.md.",
                         "Escolha um mod na lista para ver os detalhes. Para fazer o seu, veja docs/modding/MODS.pt-BR.md."),
                &disabled_colour());
        return;
    }
    const ModEntry& m = g_mods[size_t(g_selected)];
    ImGui::TextUnformatted(shown(m.name).c_str());
    if (!m.version.empty()) {
        ImGui::SameLine();
        ImGui::TextDisabled(kiln::tr("version %s", "versão %s"), shown(m.version).c_str());
    }
    if (!m.author.empty()) ImGui::TextDisabled(kiln::tr("by %s", "por %s"), shown(m.author).c_str());
    if (m.type == "translation")
        ImGui::TextDisabled(kiln::tr("Translation (%s)", "Tradução (%s)"),
                            m.language.empty() ? "?" : shown(m.language).c_str());
    if (!m.description.empty()) wrapped(shown(m.description));
    // the place as the system writes paths, so that it can be found in its file manager
    const std::string place = shown(kiln::shown_path("mods/" + m.file));
    ImGui::TextDisabled("%s: %s", kind_label(m), place.c_str());
    // File and overlay counts exist only once the game's check has reported on this mod.
    if (m.checked)
        ImGui::TextDisabled("%s%s%s%s.", kiln::tr("Replaces ", "Troca "),
                            kiln::counted(m.files, "file", "files", "arquivo", "arquivos").c_str(),
                            kiln::tr(" and ", " e "),
                            kiln::counted(m.overlays, "overlay", "overlays", "overlay", "overlays").c_str());
    if (!m.problem.empty()) ImGui::TextColored(kBad, kiln::tr("Error: %s", "Erro: %s"), shown(m.problem).c_str());
    for (const std::string& error : m.errors)
        ImGui::TextColored(kBad, kiln::tr("Error: %s", "Erro: %s"), shown(error).c_str());
    // Warnings stay folded under a node labelled with their count, so a long list does not push
    // the buttons out of view.
    if (!m.warnings.empty() && ImGui::TreeNode("warnings", "%s", warning_count(m.warnings.size()).c_str())) {
        for (const std::string& warning : m.warnings) ImGui::TextColored(kWarning, "%s", shown(warning).c_str());
        ImGui::TreePop();
    }
    ImGui::Spacing();
    // A .zip cannot be opened as a folder, so it shows the mods folder; a folder mod opens its own
    // folder.
    if (m.is_zip) {
        if (ImGui::Button(kiln::tr("Show in the mods folder", "Mostrar na pasta mods"))) open_folder(mods_dir());
    } else if (ImGui::Button(kiln::tr("Open the mod's folder", "Abrir a pasta do mod"))) {
        open_folder(mods_dir() + m.file);
    }
    ImGui::SameLine();
    // Uses the same confirmation dialog as the table's Remove button.
    if (ImGui::Button(kiln::tr("Remove...", "Remover..."))) g_remove = g_selected;
}

// The details in a region of their own below the table: tall details (many warnings) scroll there.
void details(float height) {
    // NavFlattened lets keyboard and gamepad navigation pass between the table and the details as
    // one area.
    ImGui::BeginChild("details", ImVec2(0, height), ImGuiChildFlags_NavFlattened);
    details_body();
    // The content height is measured after drawing, less the trailing item spacing; details_height
    // uses it on the next frame, so the area follows its content one frame late.
    g_details_height = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y;
    ImGui::EndChild();
}

void delete_mod(ModEntry& m) {
    // The name is kept for the status message built after the deletion.
    const std::string file = m.file;
    std::error_code ec;
    kiln::remove_tree(kiln::fs_path(mods_dir() + file), ec);
    m.enabled = false;  // also when the deletion failed: the refresh shows what is left
    save_enabled();
    if (ec)
        set_status(kiln::tr("Could not delete: ", "Não foi possível apagar: ") + kiln::error_text(ec), true);
    else
        set_status(kiln::tr("Mod removed: ", "Mod removido: ") + file +
                       kiln::tr(" (only the copy in the mods folder; the original was not touched).",
                                " (só a cópia da pasta mods; o original não foi mexido)."),
                   false);
    // The refresh rebuilds g_mods from the folder, so the shown list matches what the deletion
    // left.
    g_worker.refresh.store(true);
}

void removal_dialog() {
    // The list may have shrunk since Remove was clicked; then no dialog opens.
    if (g_remove >= int(g_mods.size())) g_remove = -1;
    // The "###remove" id does not depend on the translated title, so switching language keeps the
    // same popup.
    if (valid(g_remove) && !ImGui::IsPopupOpen("###remove")) ImGui::OpenPopup("###remove");
    // Returns false once the popup is closed, so the marked mod is forgotten and a later refresh
    // does not reopen the dialog.
    if (!ImGui::BeginPopupModal(kiln::tr("Remove mod###remove", "Remover mod###remove"), nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize)) {
        g_remove = -1;
        return;
    }
    if (!valid(g_remove)) {  // the list shrank under the dialog
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    // A reference into g_mods, used this frame only, before any refresh replaces the list.
    ModEntry& m = g_mods[size_t(g_remove)];
    ImGui::TextUnformatted((kiln::tr("Delete the mod \"", "Apagar o mod \"") + shown(m.name) + "\"?").c_str());
    // the place as the system writes paths, so that it can be found in its file manager
    const std::string place = shown(kiln::shown_path("mods/" + m.file));
    ImGui::TextDisabled("%s: %s", kind_label(m), place.c_str());
    ImGui::Spacing();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 34.0f * ImGui::GetFontSize());
    ImGui::TextUnformatted(kiln::tr(
        "Only the copy in the game's mods folder is deleted. If you added the mod through the launcher, the original "
        "file or folder it was copied from stays where it was, unchanged.",
        "Só a cópia que está na pasta mods do jogo é apagada. Se você adicionou o mod pelo launcher, o arquivo ou a "
        "pasta original, de onde ele foi copiado, continua onde estava, sem mudanças."));
    ImGui::PopTextWrapPos();
    ImGui::TextDisabled("%s", kiln::tr("Saves do not change.", "Os saves não mudam."));
    ImGui::Spacing();
    // Deleting closes the dialog at once; the list updates on the refresh that delete_mod
    // requests.
    if (ImGui::Button(kiln::tr("Delete", "Apagar"))) {
        delete_mod(m);
        g_remove = -1;
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    // After Delete sets g_remove to -1, the short circuit leaves Cancel undrawn on that frame;
    // Escape, held or pressed, cancels like the button.
    if (g_remove >= 0 && (ImGui::Button(kiln::tr("Cancel", "Cancelar")) || ImGui::IsKeyPressed(ImGuiKey_Escape, true))) {
        g_remove = -1;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

// For example, 1 gives "1 warning", and 0 or 3 give "0 warnings" and "3 warnings".
std::string warning_count(size_t n) {
    return std::to_string(n) + (n == 1 ? kiln::tr(" warning", " aviso") : kiln::tr(" warnings", " avisos"));
}

// The details height is taken before the table so both share the same available space, and the
// removal dialog comes last so a Remove clicked in the table or the details opens it in the same
// frame.
void draw_page(SDL_Window* window) {
    wrapped(kiln::tr("Each mod is a folder or a .zip in the mods folder, next to the game: put it there (or use "
                     "\"Add\", or drag it onto this window) and turn it on in the list. When two mods change the "
                     "same file, the one further down wins. Changes apply the next time the game starts.",
                     "Cada mod é uma pasta ou um .zip dentro da pasta mods, ao lado do jogo: coloque-o lá (ou use "
                     "\"Adicionar\", ou arraste para esta janela) e ligue-o na lista. Quando dois mods mudam o mesmo "
                     "arquivo, vale o que está mais abaixo. As mudanças valem na próxima vez que o jogo abrir."));
    wrapped(kiln::tr("Add only copies the mod to the game's mods folder, and Remove only deletes that copy: the "
                     "original file or folder is never changed.",
                     "Adicionar só copia o mod para a pasta mods do jogo, e Remover só apaga essa cópia: o arquivo "
                     "ou a pasta original nunca é alterado."),
            &disabled_colour());
    ImGui::Spacing();
    actions_row(window);
    status_line();
    ImGui::Spacing();
    const float details_h = details_height();
    mods_table(details_h);
    ImGui::Spacing();
    details(details_h);
    removal_dialog();
}

}  // namespace launcher::mods
