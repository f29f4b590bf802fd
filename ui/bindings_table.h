#pragma once
// The binding value syntax, the two action tables and the binding table with its capture
// dialog, as the settings panel draws them.
#include <string>
#include <vector>

namespace kiln::ui {

struct ActionInfo {
    const char* key;  // settings key in [keyboard] and [gamepad]
    const char* en;
    const char* pt;
};

extern const ActionInfo kButtons[12];
extern const ActionInfo kShortcuts[14];

// Input names of a value: split at every comma, pieces trimmed of spaces and tabs, empty
// pieces dropped.
std::vector<std::string> split(const std::string& value);
// The names joined by "  /  ", for display.
std::string pretty_list(const std::string& value);

// The table of one action set with the keyboard/controller view switch.
void bindings_page(const char* id, const ActionInfo* rows, int count);
// The modal "Capturar" dialog; drawn by the panel after its bottom bar, every frame.
void capture_dialog();

}  // namespace kiln::ui
