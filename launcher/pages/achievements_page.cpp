// The Achievements page: pick a save, see its achievements, check it on request.
#include "achievements_page.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "kiln/achievements.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/save_data.h"
#include "kiln/visible_text.h"
#include "kiln/ui/achievements_view.h"
#include "paths.h"
#include "process.h"
#include "saves.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// Holds the definitions, loaded once by achievements_tab, and the unlock state of the shown save,
// which show() reloads.
kiln::Achievements g_achievements;
// Set before the first load attempt, so a failed load is not retried; g_error then keeps the
// message, and the page draws only that message.
bool g_loaded = false;
std::string g_error;
// Starts far in the past so that the first frame's 1.5-second test in achievements_tab runs scan
// at once.
double g_scan_time = -10.0;
bool g_game_running = false;
std::vector<std::string> g_files;
std::string g_file;
// Stamp of the shown save's state file when it was last loaded or written; scan compares it with
// the file now on disk.
std::string g_stamp;
std::string g_status;

std::string saves_dir() { return paths().base + "saves/"; }

// Size and last-write time: enough to notice that another program rewrote the file.
std::string stamp_of(const std::string& path) {
    std::error_code ec;
    fs::path p = kiln::fs_path(path);
    uint64_t size = fs::file_size(p, ec);
    if (ec) return "-";
    auto time = kiln::write_time(p, ec);
    if (ec) return "-";
    return std::to_string(size) + ":" + std::to_string(time.time_since_epoch().count());
}

std::string state_stamp() { return stamp_of(kiln::Achievements::state_path(saves_dir() + g_file)); }

// Sets g_file first, because state_stamp reads it. Then it loads that save's state and records the
// stamp of the state it loaded.
void show(const std::string& name) {
    g_file = name;
    g_achievements.load_state(saves_dir() + name);
    g_stamp = state_stamp();
}

void scan() {
    g_scan_time = ImGui::GetTime();
    g_game_running = game_process_running();
    g_files.clear();
    std::error_code ec;
    // The error_code overloads end the listing quietly on a folder error instead of throwing.
    for (fs::directory_iterator it(kiln::fs_path(saves_dir()), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type;
        if (!it->is_regular_file(type)) continue;
        std::string name = kiln::utf8_string(it->path().filename());
        std::string ext = kiln::utf8_string(it->path().extension());
        // Lowercased so that ".SAV" also counts; names starting with a dot are left out.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (ext == ".sav" && name[0] != '.') g_files.push_back(name);
    }
    std::sort(g_files.begin(), g_files.end());
    // A shown save that is still listed stays shown. It is reloaded only when its state file
    // changed on disk, for example after the game saved and unlocked something.
    const bool listed = std::find(g_files.begin(), g_files.end(), g_file) != g_files.end();
    if (!g_file.empty() && listed) {
        if (state_stamp() != g_stamp) show(g_file);
        return;
    }
    const std::string current = current_save();
    // Otherwise the page shows the save in use if it is listed, else the first name in sorted
    // order. With no saves, g_file still takes current_save().
    if (g_files.empty() || std::find(g_files.begin(), g_files.end(), current) != g_files.end()) {
        show(current);
    } else {
        show(g_files.front());
    }
}

}  // namespace

const std::vector<std::string>& achievements_saves() { return g_files; }
const std::string& achievements_shown() { return g_file; }
const std::string& achievements_status() { return g_status; }

void achievements_check() {
    // Reads at most the first 65536 bytes. When the file cannot be opened, bytes stays 0 and
    // read_save_data gets an empty range.
    std::vector<uint8_t> buffer(65536, 0);
    size_t bytes = 0;
    if (FILE* file = kiln::open_file(kiln::fs_path(saves_dir() + g_file), "rb")) {
        bytes = std::fread(buffer.data(), 1, buffer.size(), file);
        std::fclose(file);
    }
    kiln::GameFacts facts = kiln::game_facts(kiln::read_save_data(buffer.data(), bytes));
    if (!facts.valid) {
        g_status = kiln::tr("This save has no game saved in it yet.", "Este save ainda não tem um jogo salvo.");
        return;
    }
    // The state is written only when something new unlocked. With nothing new, only the stamp is
    // refreshed. When saving fails, the error is logged and shown, and g_stamp keeps its old
    // value.
    std::vector<size_t> unlocked = g_achievements.update(facts);
    std::string error;
    if (unlocked.empty() || g_achievements.save_state(error)) {
        g_stamp = state_stamp();
        if (unlocked.empty()) {
            g_status = kiln::tr("Nothing new in this save.", "Nada de novo neste save.");
        } else {
            // snprintf cuts off a longer message at 95 characters.
            char line[96];
            std::snprintf(line, sizeof line, kiln::tr("%zu achievement(s) unlocked.", "%zu conquista(s) desbloqueada(s)."),
                          unlocked.size());
            g_status = line;
        }
        return;
    }
    kiln::log_printf("[launcher] %s\n", error.c_str());
    g_status = error;
}

void achievements_tab(SDL_Renderer* renderer) {
    using kiln::tr;
    if (!g_loaded) {
        g_loaded = true;
        if (!g_achievements.load_definitions(paths().base, g_error)) {
            kiln::log_printf("[launcher] achievements: %s\n", g_error.c_str());
        }
    }
    // Rescans the folder every 1.5 seconds while the page is drawn.
    if (ImGui::GetTime() - g_scan_time > 1.5) scan();

    ImGui::TextWrapped("%s", tr("Achievements are local: each save has its own, in a .achievements.json file next "
                                "to the .sav in the saves folder. The game checks them every time it saves.",
                                "As conquistas são locais: cada save tem as suas, num arquivo .achievements.json ao "
                                "lado do .sav na pasta saves. O jogo confere a cada vez que salva."));
    ImGui::Spacing();
    if (!g_error.empty()) {
        ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.4f, 1.0f), "%s", kiln::visible_message(g_error).c_str());
        return;
    }
    if (g_files.empty()) {
        ImGui::TextDisabled("%s", tr("No saves yet (see Load game).", "Nenhum save ainda (veja Carregar jogo)."));
        return;
    }

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Save");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(16.0f * ImGui::GetFontSize());
    if (ImGui::BeginCombo("##save", kiln::visible_name(g_file).c_str())) {
        const std::string current = current_save();
        std::string chosen;
        for (const std::string& name : g_files) {
            const std::string shown = kiln::visible_name(name);
            // Marks the save the game currently uses.
            std::string label = name == current ? shown + tr("  (in use)", "  (em uso)") : shown;
            // The ID comes from the file name, so two saves with the same visible name do not
            // clash.
            ImGui::PushID(name.c_str());
            if (ImGui::Selectable(label.c_str(), name == g_file)) chosen = name;
            ImGui::PopID();
        }
        ImGui::EndCombo();
        // A pick takes effect after EndCombo. It reloads that save's state and clears the result
        // line, which belonged to the previous save.
        if (!chosen.empty()) {
            show(chosen);
            g_status.clear();
        }
    }
    ImGui::SameLine();
    // Disabled according to the last scan, so this can lag a running game by up to 1.5 seconds.
    ImGui::BeginDisabled(g_game_running);
    bool pressed = ImGui::Button(tr("Check this save", "Conferir este save"));
    ImGui::EndDisabled();
    if (g_game_running && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::SetTooltip("%s", tr("The game is running: it checks the save itself.",
                                   "O jogo está aberto: ele mesmo confere o save."));
    }
    // The check runs right after the button, so its status line appears in the same frame.
    if (pressed) achievements_check();
    if (!g_status.empty()) {
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("%s", kiln::visible_message(g_status).c_str());
    }
    ImGui::Spacing();
    // EndChild is called whatever BeginChild returns, as ImGui requires.
    if (ImGui::BeginChild("list")) kiln::ui::achievements_list(g_achievements, renderer);
    ImGui::EndChild();
}

}  // namespace launcher
