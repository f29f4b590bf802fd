#pragma once
// The settings panel's state, one set for the process, shared by the panel's own files.
#include <cstdint>
#include <string>

#include "kiln/config.h"
#include "kiln/ui/settings_panel.h"

namespace kiln::ui {

struct PanelState {
    Config* config = nullptr;  // store of the latest settings_panel call
    std::string path;          // its settings file
    SettingsOptions options;   // copy of the latest call's options
    std::string status;        // result text of the latest save
    int page = 1;              // 0 host page, 1 Video, 2 Audio, 3 Controls, 4 Shortcuts, 5 Mods, 6 Launcher
    std::uint64_t extra = 0;   // host page shown while page is 0
    bool narrow = false;       // the table being drawn has one column
    std::string mod;           // mod whose options the Mods page shows; "" shows the list
};

PanelState& panel_state();

// Built-in pages drawn by the panel.
void audio_page();
void controls_page();
void shortcuts_page();
void launcher_page();

}  // namespace kiln::ui
