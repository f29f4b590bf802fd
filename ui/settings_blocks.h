#pragma once
// Building blocks of the settings panel's pages, shared by the files that draw those pages
// (video, bindings, mods, the pause menu). They act on the store, file and options of the
// latest settings_panel call.
#include <imgui.h>

#include <functional>
#include <string>

#include "kiln/config.h"
#include "kiln/ui/settings_panel.h"

namespace kiln::ui {

// The store of the latest settings_panel call; null before the first one.
Config* panel_config();
const std::string& panel_path();
const SettingsOptions& panel_options();
// Result text of the latest save; "" before any.
const std::string& panel_status();

// The saving rule: store the value, write the file, set the status, call on_change.
void set(const char* section, const char* key, const std::string& value);
// Writes the file, sets the status and calls on_change, after a change made to the store directly.
void saved_change();

// Starts a table row: the label, the hint (may be null) in the disabled colour, and the next
// item's width set to fill its cell.
void row(const char* label, const char* hint);
void checkbox_row(const char* label, const char* hint, const char* section, const char* key);
// Integer slider that saves once, when released after a change. text gives the display text of
// a value (a literal percent sign doubled).
void slider_setting(const char* id, const char* section, const char* key, int lo, int hi,
                    const std::function<std::string(int)>& text);
// Modal confirmation opened with ImGui::OpenPopup(id); true in the frame ok_label is clicked.
bool confirm(const char* id, const char* message, const char* ok_label);
// The "BETA" pill at pos.
void draw_chip(ImDrawList* list, ImVec2 pos, const char* text);
// Wrapped text in faux italics.
void italic_note(const char* text);
// The page name in the bold face at 1.6 times the base size, the subtitle (may be null) in the
// disabled colour, then two spacings.
void page_title(const char* text, const char* subtitle = nullptr);
// Narrow test into narrow(), then the one- or two-column table; the caller ends the table
// with ImGui::EndTable when this returns true.
bool begin_settings_table(const char* id);
// Whether the table being drawn has one column.
bool narrow();

}  // namespace kiln::ui
