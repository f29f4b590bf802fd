// The Mods page's bookkeeping: the list in step with mods/ and the enabled list, the one
// worker thread (installs, mods made from dumps, the game's check) and the check's results.
#include "mods_page.h"

#include <SDL3/SDL_dialog.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/visible_text.h"
#include "mods_page_state.h"

namespace launcher {

namespace mods {

int g_selected = -1;
int g_remove = -1;
std::string g_listing;
double g_listing_time = 0;
bool g_working = false;
std::mutex g_pending_mutex;
std::string g_pending_zip;
std::string g_pending_dump;

namespace {

// The dialog keeps the filter it is given until its callback has run.
const SDL_DialogFileFilter kZip[] = {{"Mod (*.zip)", "zip"}};
const SDL_DialogFileFilter kNds[] = {{"Modified dump (*.nds)", "nds"}, {"Dump modificado (*.nds)", "nds"}};

// A program that ends through exit() destroys the worker record, and a std::thread still
// joinable then aborts it: a finished worker is joined, a running one let go (nothing waits
// for the mods worker at the end).
void release_worker() {
    if (!g_worker.thread.joinable()) return;
    if (g_worker.busy)
        g_worker.thread.detach();
    else
        g_worker.thread.join();
}

void SDLCALL chosen(void* zip, const char* const* files, int) {
    if (!files || !files[0]) return;  // an error, or cancelled
    std::lock_guard<std::mutex> lock(g_pending_mutex);
    (zip ? g_pending_zip : g_pending_dump) = files[0];
}

}  // namespace

void start(std::function<void()> job, bool refresh_after) {
    static const bool registered = std::atexit(release_worker) == 0;
    (void)registered;
    if (g_worker.thread.joinable() && !g_worker.busy) g_worker.thread.join();
    if (g_worker.busy) return;
    g_worker.busy.exchange(true);
    try {
        g_worker.thread = std::thread([job = std::move(job), refresh_after] {
            job();
            if (refresh_after) g_worker.refresh.exchange(true);
            g_worker.busy.exchange(false);
        });
    } catch (const std::system_error& e) {
        g_worker.busy.exchange(false);
        kiln::log_printf("[mods] cannot start the worker thread: %s\n", e.what());
        set_status(std::string(kiln::tr("Could not start the task: ", "Não foi possível iniciar a tarefa: ")) + e.what(), true);
    }
}

void choose(SDL_Window* window, bool zip) {
    const SDL_DialogFileFilter* filter = zip ? kZip : &kNds[kiln::language() == kiln::Language::pt ? 1 : 0];
    static int tag = 0;  // any non-null user data marks the zip dialog
    SDL_ShowOpenFileDialog(chosen, zip ? &tag : nullptr, window, filter, 1, nullptr, false);
}

void choose_folder(SDL_Window* window) {
    static int tag = 0;  // a folder is installed as a .zip is
    SDL_ShowOpenFolderDialog(chosen, &tag, window, nullptr, false);
}

void refresh() {
    std::vector<std::pair<std::string, std::string>> pairs;
    {
        std::lock_guard<std::mutex> lock(g_worker.mutex);
        pairs = std::exchange(g_worker.replaced, {});
    }
    const std::vector<std::string> old = enabled_list();
    const std::vector<std::string> enabled = update_enabled(old, pairs);
    const std::vector<std::string> names = mod_names();
    g_listing = listing(names);

    std::vector<ModEntry> list;
    for (const std::string& item : enabled) {
        if (!has_name(names, item)) continue;
        list.push_back(read_mod(item));
        list.back().enabled = true;
    }
    for (const std::string& name : names)
        if (!has_name(enabled, name)) list.push_back(read_mod(name));

    std::string keep;
    bool remembered = g_selected >= 0 && g_selected < int(g_mods.size());
    if (remembered) keep = g_mods[size_t(g_selected)].file;
    // an open removal dialog stays on its mod, so a list that changed under it never makes
    // Delete take another one
    std::string removing;
    if (g_remove >= 0 && g_remove < int(g_mods.size())) removing = g_mods[size_t(g_remove)].file;
    g_mods = std::move(list);
    g_selected = -1;
    g_remove = -1;
    for (size_t i = 0; i < g_mods.size() && !removing.empty(); ++i)
        if (g_mods[i].file == removing) g_remove = int(i);
    if (!remembered)
        if (const char* chosen_mod = std::getenv("VK3_LAUNCHER_MOD")) {
            keep = chosen_mod;
            remembered = true;
        }
    if (remembered)
        for (size_t i = 0; i < g_mods.size(); ++i)
            if (g_mods[i].file == keep) g_selected = int(i);

    size_t on = size_t(std::count_if(g_mods.begin(), g_mods.end(), [](const ModEntry& m) { return m.enabled; }));
    // names no longer in the folder leave the stored list here
    if (enabled != old || on != enabled.size()) save_enabled();
    {
        std::lock_guard<std::mutex> lock(g_worker.mutex);
        g_worker.checks_ready = false;
        g_worker.check_stopped = false;
    }
    start(run_check, false);
}

void bookkeeping() {
    if (g_worker.thread.joinable() && !g_worker.busy) g_worker.thread.join();
    {
        std::lock_guard<std::mutex> lock(g_pending_mutex);
        if (!g_worker.busy && !g_pending_zip.empty()) {
            start([path = g_pending_zip] { install(path); }, true);
            g_pending_zip.clear();
        } else if (!g_worker.busy && !g_pending_dump.empty()) {
            start([path = g_pending_dump] { mod_from_dump(path); }, true);
            g_pending_dump.clear();
        }
    }

    g_working = true;
    if (!g_worker.busy) {
        const double now = ImGui::GetTime();
        if (now > g_listing_time + 1.5) {
            g_listing_time = now;
            if (listing(mod_names()) != g_listing) g_worker.refresh.exchange(true);
        }
        const bool requested = g_worker.refresh.exchange(false);
        g_working = false;
        if (requested) {
            refresh();
            g_working = true;
        }
    }

    std::lock_guard<std::mutex> lock(g_worker.mutex);
    if (!g_worker.checks_ready) return;
    if (!g_mods.empty() && !g_worker.checks.empty())
        for (ModEntry& entry : g_mods) {
            // the game prints a file name with the console's escapes
            auto found = g_worker.checks.find(entry.file);
            if (found == g_worker.checks.end()) found = g_worker.checks.find(kiln::visible_name(entry.file));
            if (found == g_worker.checks.end()) continue;
            entry.checked = found->second.checked;
            entry.files = found->second.files;
            entry.overlays = found->second.overlays;
            entry.errors = found->second.errors;
            entry.warnings = found->second.warnings;
        }
    g_worker.checks_ready = false;
}

}  // namespace mods

void mods_tab(SDL_Window* window) {
    mods::bookkeeping();
    mods::draw_page(window);
}

void mods_drop(const std::string& path) {
    std::lock_guard<std::mutex> lock(mods::g_pending_mutex);
    mods::g_pending_zip = path;
}

}  // namespace launcher
