/*
 * Loads achievement definitions from achievements/achievements.json under a folder and keeps each
 * save's unlock records in a JSON file beside the save. load_definitions fills items and sets dir,
 * which icon_path uses. load_state sets the save path and the states that save_state writes back.
 * update tests each locked definition against GameFacts, marks new unlocks in states with one
 * shared timestamp, and returns their indices into items. states is a vector of id and status
 * pairs searched linearly, so an id without a record reads as a shared locked default. Names and
 * descriptions keep English and Portuguese text, picked by the current language.
 */
#include "kiln/achievements.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "kiln/errors.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/small_file.h"

namespace kiln {
namespace {

namespace fs = std::filesystem;

// Far above any real file: the definitions of a few hundred achievements, the state of one save.
constexpr uint64_t kDefinitionsLimit = uint64_t(16) << 20;
constexpr uint64_t kStateLimit = uint64_t(1) << 20;

// A text is one string for both languages or an object with "en" and "pt".
void text_of(const Json& json, std::string& en, std::string& pt) {
    if (json.kind == Json::String) {
        en = pt = json.text;
    } else {
        en = json.get("en").as_string();
        pt = json.get("pt").as_string();
    }
}

// Falls back to English when the Portuguese text is empty. The result refers to one of the
// arguments, so they must outlive it.
const std::string& pick(const std::string& en, const std::string& pt) {
    return language() == Language::pt && !pt.empty() ? pt : en;
}

// Icons name pictures inside the achievements folder; anything reaching elsewhere is ignored.
bool icon_inside(const std::string& icon) {
    if (icon.empty()) return false;
    fs::path path = fs_path(icon);
    // Rooted paths such as "/x.png" or a drive-letter path are refused outright.
    if (path.has_root_path()) return false;
    // Normalising collapses "a/../../x.png" to "../x.png", so an escape hidden behind inner steps
    // is caught by the first-element check. "a/../b.png" becomes "b.png" and stays allowed.
    fs::path normal = path.lexically_normal();
    return normal.empty() || *normal.begin() != "..";
}

Json make_string(const std::string& text) {
    Json j;
    j.kind = Json::String;
    j.text = text;
    return j;
}

Json make_bool(bool value) {
    Json j;
    j.kind = Json::Bool;
    j.boolean = value;
    return j;
}

Json make_number(double value) {
    Json j;
    j.kind = Json::Number;
    j.number = value;
    return j;
}

}  // namespace

// name() is never empty: load_definitions puts the id in name_en when no name is given, and pick
// falls back to name_en.
const std::string& Achievement::name() const { return pick(name_en, name_pt); }

const std::string& Achievement::description() const { return pick(description_en, description_pt); }

// items and dir are reset first, so a failed read or parse leaves no definitions. A bad element is
// logged and skipped while the rest still load.
bool Achievements::load_definitions(const std::string& folder, std::string& error) {
    dir = folder;
    items.clear();
    fs::path path = (folder.empty() ? fs::path(".") : fs_path(folder)) / "achievements" / "achievements.json";
    std::string where = utf8_string(path);
    std::string text, problem;
    if (read_small_file(where, kDefinitionsLimit, text, problem) != SmallRead::ok) {
        // A read that fails without a reason from read_small_file gets a generic message naming
        // the path.
        error = problem.empty() ? "cannot read " + where : problem;
        return false;
    }
    Json root;
    std::string parse_error;
    if (!json_parse(text, root, parse_error)) {
        error = where + ": " + parse_error;
        return false;
    }
    // Evaluating against default facts only validates the condition. met is discarded, and any
    // error text becomes the reason for leaving the element out.
    const GameFacts nothing;
    for (const Json& element : root.get("achievements").items) {
        const std::string& id = element.get("id").as_string();
        std::string reason;
        if (id.empty()) {
            reason = "no \"id\"";
        } else {
            // Earlier items are checked, so the first definition of an id wins and later ones are
            // logged as repeated.
            for (const Achievement& known : items)
                if (known.id == id) reason = "repeated";
            bool met = false;
            if (reason.empty()) achievement_condition(element.get("condition"), nothing, met, reason);
        }
        if (!reason.empty()) {
            log_printf("[achievements] %s: \"%s\" left out: %s\n", where.c_str(), id.c_str(), reason.c_str());
            continue;
        }
        Achievement a;
        a.id = id;
        text_of(element.get("name"), a.name_en, a.name_pt);
        if (a.name_en.empty()) a.name_en = id;
        text_of(element.get("description"), a.description_en, a.description_pt);
        a.icon = element.get("icon").as_string();
        const Json& hidden = element.get("hidden");
        // Only a JSON true hides an achievement; a string "true" or the number 1 leave it shown.
        a.hidden = hidden.kind == Json::Bool && hidden.boolean;
        // The condition tree is copied and evaluated again on every update.
        a.condition = element.get("condition");
        items.push_back(std::move(a));
    }
    return true;
}

// Returns an empty string for an icon that icon_inside refuses. Otherwise the path is resolved
// under the same base folder load_definitions used.
std::string Achievements::icon_path(const Achievement& achievement) const {
    if (!icon_inside(achievement.icon)) return "";
    fs::path base = dir.empty() ? fs::path(".") : fs_path(dir);
    return utf8_string(base / "achievements" / fs_path(achievement.icon));
}

// replace_extension swaps only the last extension: "saves/tkvp.sav" becomes
// "saves/tkvp.achievements.json".
std::string Achievements::state_path(const std::string& save) {
    return utf8_string(fs_path(save).replace_extension(".achievements.json"));
}

// Every outcome other than a parsed file leaves states empty, so everything reads as locked. A
// missing file is silent, while a failed read or bad JSON is logged. Records without an id are
// skipped, and repeated ids are all kept.
void Achievements::load_state(const std::string& save_path) {
    save = save_path;
    states.clear();
    fs::path path = fs_path(state_path(save_path));
    std::string text, error;
    SmallRead got = read_small_file(utf8_string(path), kStateLimit, text, error);
    if (got == SmallRead::failed)
        log_printf("[achievements] %s (starting over)\n", error.c_str());
    if (got != SmallRead::ok) return;  // no file: nothing unlocked yet
    Json root;
    if (!json_parse(text, root, error)) {
        log_printf("[achievements] %s: %s (starting over)\n", utf8_string(path).c_str(), error.c_str());
        return;
    }
    for (const Json& record : root.get("achievements").items) {
        const std::string& id = record.get("id").as_string();
        if (id.empty()) continue;
        AchievementStatus status;
        const Json& unlocked = record.get("unlocked");
        status.unlocked = unlocked.kind == Json::Bool && unlocked.boolean;
        status.unlocked_at = record.get("unlocked_at").as_string();
        states.emplace_back(id, std::move(status));
    }
}

// The first record with the id wins. The static default is returned for ids with no record, and
// its reference stays valid across calls.
const AchievementStatus& Achievements::status(const std::string& id) const {
    static const AchievementStatus kLocked;
    for (const auto& entry : states)
        if (entry.first == id) return entry.second;
    return kLocked;
}

int Achievements::unlocked_count() const {
    int count = 0;
    for (const Achievement& a : items)
        if (status(a.id).unlocked) ++count;
    return count;
}

// A condition error counts as unmet, with no log. A record loaded as locked is reused rather than
// duplicated. entry is only used before the next emplace_back, so growth of states cannot leave it
// dangling.
std::vector<size_t> Achievements::update(const GameFacts& facts) {
    std::vector<size_t> unlocked;
    std::string now;
    for (size_t i = 0; i < items.size(); ++i) {
        const Achievement& a = items[i];
        if (status(a.id).unlocked) continue;
        bool met = false;
        std::string error;
        if (!achievement_condition(a.condition, facts, met, error) || !met) continue;
        if (unlocked.empty()) now = local_timestamp();  // one time for everything this call unlocks
        AchievementStatus* entry = nullptr;
        for (auto& s : states)
            if (s.first == a.id) {
                entry = &s.second;
                break;
            }
        if (!entry) entry = &states.emplace_back(a.id, AchievementStatus{}).second;
        entry->unlocked = true;
        entry->unlocked_at = now;
        unlocked.push_back(i);
    }
    return unlocked;
}

// Returns true without writing when no save is set. Definitions come first in their load order,
// locked ones included. unlocked_at is null while locked, and the icon is written as
// "achievements/<icon>" only when icon_inside accepts it.
bool Achievements::save_state(std::string& error) const {
    if (save.empty()) return true;

    auto record = [](const std::string& id, const AchievementStatus& status, const Achievement* definition) {
        Json r;
        r.set("id", make_string(id));
        r.set("unlocked", make_bool(status.unlocked));
        r.set("unlocked_at", status.unlocked ? make_string(status.unlocked_at) : Json{});
        bool icon = definition && icon_inside(definition->icon);
        r.set("icon", icon ? make_string("achievements/" + definition->icon) : Json{});
        return r;
    };
    Json list;
    list.kind = Json::Array;
    for (const Achievement& a : items) list.push(record(a.id, status(a.id), &a));
    // Unlocks of achievements no longer defined are kept, after the defined ones.
    std::vector<const std::string*> kept;
    for (const auto& entry : states) {
        const std::string& id = entry.first;
        bool defined = false;
        for (const Achievement& a : items) defined = defined || a.id == id;
        bool seen = false;
        for (const std::string* k : kept) seen = seen || *k == id;
        // status(id) reads the first record for the id, so a repeated id is kept only when its
        // first record is unlocked. kept stops it being written twice.
        if (defined || seen || !status(id).unlocked) continue;
        kept.push_back(&id);
        list.push(record(id, status(id), nullptr));
    }
    Json root;
    root.set("save", make_string(utf8_string(fs_path(save).filename())));
    root.set("version", make_number(1));
    root.set("achievements", std::move(list));

    fs::path target = fs_path(state_path(save));
    fs::path temporary = target;
    temporary += ".tmp";
    FILE* file = create_new_file(temporary);
    if (!file) {
        error = "cannot write " + utf8_string(temporary);
        return false;
    }
    std::string text = json_write(root);
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose runs even after a short write, so the file is always closed before the rename or the
    // removal.
    written = std::fclose(file) == 0 && written;
    std::error_code ec;
    if (written) {
        // The rename happens only after a full write, so the old state file stays whole on
        // failure. When the write itself failed, ec is still clear and the message carries no
        // reason.
        rename_path(temporary, target, ec);
        if (!ec) return true;
    }
    error = "cannot write " + utf8_string(target);
    if (ec) error += ": " + error_text(ec);
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return false;
}

}  // namespace kiln
