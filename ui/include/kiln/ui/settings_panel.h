#pragma once
// The shared settings panel: navigation on the left, the chosen page on the right, and a bottom
// bar with "Restore defaults" and the save status. Every change is written to the store and to
// the settings file at once. Drawn inside the host's current ImGui window, every frame.
#include <functional>
#include <string>
#include <vector>

#include "kiln/config.h"
#include "kiln/mod_settings.h"

namespace kiln::ui {

struct SettingsOptions {
    struct Page {
        std::string name;            // navigation label
        std::function<void()> draw;  // the page body
    };

    bool in_game = false;                // the game hosts the panel (no Launcher page)
    std::function<void()> on_change;     // after every saved change; may be empty
    std::function<void()> nav_header;    // top of the navigation column; may be empty
    std::function<void()> nav_footer;    // bottom of the navigation column; may be empty
    float footer_rows = 0.0f;            // height kept for nav_footer, in frame heights with spacing
    std::vector<Page> pages;             // host pages, listed first
    std::string renderer;                // graphics renderer in use; "" when unknown
    std::vector<ModSettings> mods;       // option sets for the Mods page
};

// config is written to and saved to path after every change.
void settings_panel(Config& config, const std::string& path, const SettingsOptions& options);

// Shows the Mods page with the options of the mod called name (the list when it is not
// among the enabled mods passed to the panel).
void open_mod_settings(const std::string& name);

// The Mods page body; settings_panel draws it for its page 5.
void mods_page(const std::vector<ModSettings>& mods);

}  // namespace kiln::ui
