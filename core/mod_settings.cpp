/*
 * Parses a mod's settings JSON into settings, each with choices and texts in two languages, and
 * stores the player's picks in Config. Picks go under the "mod_settings" section with the key "mod
 * / option". A stored value that is not one of the setting's choices reads back as the default.
 */
#include "kiln/mod_settings.h"

#include "kiln/json.h"
#include "kiln/language.h"

namespace kiln {
namespace {

constexpr const char* kSection = "mod_settings";

// For example, mod "foo" and option "speed" give the key "foo / speed".
std::string key_of(const std::string& mod, const std::string& option) { return mod + " / " + option; }

ModText text_of(const Json& json) {
    // A plain string is used for both languages; an object gives en and pt separately.
    if (json.kind == Json::String) return {json.text, json.text};
    return {json.get("en").as_string(), json.get("pt").as_string()};
}

// The id becomes part of an INI key, so it must not break the line or the section syntax.
bool usable_id(const std::string& id) {
    // '/' is refused as well, because key_of joins names with " / ".
    return !id.empty() && id.find_first_of("/=[]\n") == std::string::npos;
}

}  // namespace

const std::string& ModText::get() const {
    const std::string& first = language() == Language::pt ? pt : en;
    const std::string& other = language() == Language::pt ? en : pt;
    // A text missing in the current language falls back to the other one.
    return first.empty() ? other : first;
}

// The first invalid setting fails the whole parse, and out keeps the settings that were pushed
// before it.
bool mod_settings_parse(const std::string& text, std::vector<ModSetting>& out, std::string& error) {
    out.clear();
    Json root;
    if (!json_parse(text, root, error)) return false;
    for (const Json& element : root.get("settings").items) {
        ModSetting setting;
        setting.id = element.get("id").as_string();
        setting.label = text_of(element.get("label"));
        setting.hint = text_of(element.get("hint"));
        for (const Json& option : element.get("options").items)
            setting.choices.push_back({option.get("id").as_string(), text_of(option.get("label"))});
        const std::string& wanted = element.get("default").as_string();

        if (!usable_id(setting.id) || setting.choices.empty()) {
            error = tr("an option without an id or choices", "uma opção sem id ou sem escolhas");
            return false;
        }
        bool found = false;
        for (const ModSetting::Choice& choice : setting.choices) {
            if (choice.id.empty()) {
                error = setting.id + tr(": a choice without an id", ": uma escolha sem id");
                return false;
            }
            // Duplicate choice ids are not rejected.
            found = found || choice.id == wanted;
        }
        // A default that is absent or names no choice falls back to the first choice.
        setting.default_choice = found ? wanted : setting.choices.front().id;
        out.push_back(std::move(setting));
    }
    return true;
}

std::string mod_setting_get(const Config& config, const std::string& mod, const ModSetting& setting) {
    // A missing or outdated stored value falls through to default_choice.
    std::string stored = config.get(kSection, key_of(mod, setting.id));
    for (const ModSetting::Choice& choice : setting.choices)
        if (choice.id == stored) return stored;
    return setting.default_choice;
}

void mod_setting_set(Config& config, const std::string& mod, const std::string& option, const std::string& choice) {
    // The choice is stored unchecked; mod_setting_get discards it if it is not valid.
    config.set(kSection, key_of(mod, option), choice);
}

}  // namespace kiln
