/*
 * Connects the mods module to the rest of the launcher. The GUI takes the Settings-button flag and
 * builds the settings panel's list from mods/ and the enabled setting. The verbs run an install or
 * the mod maker to its end, then read the outcome from g_worker under its mutex. The settings list
 * is cached in function statics, so it belongs to the one thread that calls it.
 */
#include "mod_commands.h"

#include <SDL3/SDL_timer.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/visible_text.h"
#include "mod_library.h"
#include "settings_store.h"
#include "stop_signals.h"

namespace launcher {

namespace {

// The next settings list compares the folder at once instead of waiting for its pause.
bool g_settings_stale = false;

}  // namespace

bool mods_take_settings_request() {
    // Taking the request also marks the cache stale, so the panel that opens next sees the folder
    // as it is now, not up to a second old.
    bool requested = std::exchange(mods::g_open_settings, false);
    if (requested) g_settings_stale = true;
    return requested;
}

std::vector<kiln::ModSettings> mods_settings_list() {
    static std::vector<kiln::ModSettings> list;
    static std::string seen;
    static double checked = -10;

    double now = double(SDL_GetTicks()) / 1000.0;
    // At most one folder scan per second. The first call always passes because checked starts at
    // -10, so now - checked is at least 10.
    if (now - checked < 1.0 && !g_settings_stale) return list;
    checked = now;
    g_settings_stale = false;

    std::vector<std::string> names = mods::mod_names();
    std::vector<std::string> enabled = mods::enabled_list();
    // The signature joins the sorted folder listing with the raw enabled setting. Any change to
    // either rebuilds the list; an unchanged signature returns the old list without reading any
    // mod.
    std::string signature = mods::listing(names) + "|" + settings().get("mods", "enabled");
    if (signature == seen) return list;
    seen = signature;
    list.clear();

    auto add = [&](const std::string& file, bool on) {
        mods::ModEntry entry = mods::read_mod(file);
        if (entry.settings.empty()) return;
        list.push_back({entry.name, entry.version, on, std::move(entry.settings)});
    };
    // Enabled mods come first, in the setting's order, but only those still in the folder; the
    // rest follow in sorted name order. Mods without settings are left out by add.
    for (const std::string& item : enabled)
        if (mods::has_name(names, item)) add(item, true);
    for (const std::string& name : names)
        if (!mods::has_name(enabled, name)) add(name, false);
    return list;
}

int mods_cli(const std::string& verb, const std::string& path) {
    std::error_code ec;
    // symlink_status counts a link itself as existing, even one whose target is gone; only a path
    // with nothing at all there is rejected here.
    if (verb == "--install-mod" && !std::filesystem::exists(std::filesystem::symlink_status(kiln::fs_path(path), ec))) {
        // not "a mod is a folder or a .zip": the player mistyped the path
        kiln::log_printf("error: %s%s\n", path.c_str(), kiln::tr(" does not exist.", " não existe."));
        return 1;
    }
    if (verb == "--install-mod") {
        mods::install(path);
        std::vector<std::pair<std::string, std::string>> pairs;
        {
            std::lock_guard<std::mutex> lock(mods::g_worker.mutex);
            // The install leaves (old, new) pairs of superseded copies; clearing after the move
            // leaves none for a later install to apply again.
            pairs = std::move(mods::g_worker.replaced);
            mods::g_worker.replaced.clear();
        }
        std::vector<std::string> old = mods::enabled_list();
        std::vector<std::string> now = mods::update_enabled(old, pairs);
        // The setting is written only when the list actually changed.
        if (now != old) settings_set("mods", "enabled", mods::join_enabled(now));
    } else {
        mods::mod_from_dump(path);
    }
    std::lock_guard<std::mutex> lock(mods::g_worker.mutex);
    // A stopped run prints the line stopped_line makes from its status and always exits with 1,
    // whatever status_error says.
    if (mods::g_worker.stopped) {
        kiln::log_printf("%s", stopped_line(mods::g_worker.status).c_str());
        return 1;
    }
    // one line whatever the names in it hold
    kiln::log_printf("%s%s\n", mods::g_worker.status_error ? "error: " : "",
                     kiln::visible_name(mods::g_worker.status).c_str());
    return mods::g_worker.status_error ? 1 : 0;
}

void mods_stop() { mods::g_worker.stop = true; }

}  // namespace launcher
