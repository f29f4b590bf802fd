#pragma once
// The game's pause menu: the settings panel with "Resume", "Reset", "Quit game" and a first
// page of savestate slots. Called every frame between the begin and end of a UI frame.
#include <string>
#include <vector>

namespace kiln {
struct Config;
}

namespace kiln::ui {

struct SettingsOptions;

enum PauseResult : int {
    kPauseNothing = 0,
    kPauseResume = 1,
    kPauseReset = 2,    // back to the title screen
    kPauseQuit = 3,     // close the game
    kPauseSave = 4,     // save a savestate into `slot`
    kPauseLoad = 5,     // load the savestate of `slot`
};

// slot_texts: one text per slot, "" for an empty slot; loadable: at least as many flags.
// slot (numbered from 1) is written only with kPauseSave and kPauseLoad.
int pause_menu(Config& config, const std::string& path, const SettingsOptions& options,
               const std::vector<std::string>& slot_texts, const std::vector<bool>& loadable, int& slot);

}  // namespace kiln::ui
