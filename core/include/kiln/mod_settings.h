#pragma once
// The options a mod declares in its settings.json, and the player's choices, kept in the
// settings store under [mod_settings] as "<mod name> / <option id> = <choice id>".
#include <string>
#include <vector>

#include "kiln/config.h"

namespace kiln {

struct ModText {
    std::string en;
    std::string pt;

    // The current language's text, or the other one when that is empty.
    const std::string& get() const;
};

struct ModSetting {
    struct Choice {
        std::string id;  // the stored value; never empty
        ModText label;
    };

    std::string id;  // not empty; no "/", "=", "[", "]" or line feed
    ModText label;
    ModText hint;
    std::vector<Choice> choices;  // at least one
    std::string default_choice;   // the id of one of the choices
};

// One mod's options as the settings panel receives them.
struct ModSettings {
    std::string name;
    std::string version;
    bool enabled = false;
    std::vector<ModSetting> settings;
};

// Reads settings.json text. On failure out holds the options before the bad one.
bool mod_settings_parse(const std::string& text, std::vector<ModSetting>& out, std::string& error);
// The stored choice when it is one of the option's choices, else its default.
std::string mod_setting_get(const Config& config, const std::string& mod, const ModSetting& setting);
// Stores a choice in memory; the caller saves with config_save.
void mod_setting_set(Config& config, const std::string& mod, const std::string& option, const std::string& choice);

}  // namespace kiln
