/*
 * Decides whether an achievement's condition, a JSON tree, holds for facts taken from a save
 * summary. game_facts copies the summary's numbers into GameFacts and marks them valid only for a
 * readable, non-empty save of known format. achievement_condition walks nested "all" and "any"
 * lists down to leaves, and leaf compares one save field with the leaf's "value". A false return
 * with error text means a malformed condition; whether it was met comes back separately in met.
 * Because of that split, a definition can be validated by evaluating it against empty facts.
 */
#include <cmath>

#include "kiln/achievements.h"

namespace kiln {
namespace {

// 216000 frames an hour is 60 a second, so 432000 play_frames gives a play_hours of 2.0.
constexpr double kFramesPerHour = 216000.0;

// Returns false only for an unknown operator, and leaves result untouched in that case. "==" and
// "!=" compare doubles exactly, so play_hours rarely equals a whole number.
bool compare(double fact, const std::string& op, double value, bool& result) {
    if (op == ">") result = fact > value;
    else if (op == "<") result = fact < value;
    else if (op == ">=") result = fact >= value;
    else if (op == "==") result = fact == value;
    else if (op == "!=") result = fact != value;
    else if (op == "<=") result = fact <= value;
    else return false;
    return true;
}

// Tells an absent key from a present one, so a leaf without "op" gets ">=" while any "op" that is
// given must be valid.
bool has_member(const Json& object, const char* key) {
    for (const auto& member : object.members)
        if (member.first == key) return true;
    return false;
}

// The value is truncated toward zero before the compare, so 12.7 looks for unit 12.
bool has_unit(const GameFacts& facts, double value) {
    double whole = std::trunc(value);
    // Out of range (or not a number) names no character; converting it would be undefined.
    if (!(whole > -9.2e18 && whole < 9.2e18)) return false;
    uint16_t id = uint16_t(int64_t(whole));
    for (uint16_t unit : facts.units)
        if (unit == id) return true;
    return false;
}

// Checks the leaf's shape before looking at the facts. Each leaf that is accepted reports unmet
// when facts are invalid, but its errors are still reported, so validation does not depend on
// which save is loaded.
bool leaf(const Json& condition, const GameFacts& facts, bool& met, std::string& error) {
    const std::string& source = condition.get("source").as_string();
    if (source != "save") {
        error = "unknown source \"" + source + "\" (only \"save\" so far)";
        return false;
    }
    const std::string& field = condition.get("field").as_string();
    const Json& value = condition.get("value");
    // "saved" is tested before the type check on "value", so it is the only field that needs no
    // "value".
    if (field == "saved") {
        met = facts.valid;
        return true;
    }
    if (value.kind != Json::Number) {
        error = "\"" + field + "\" needs a number in \"value\"";
        return false;
    }
    if (field == "has_unit") {
        met = facts.valid && has_unit(facts, value.number);
        return true;
    }
    double fact;
    if (field == "chapter") fact = facts.chapter;
    else if (field == "level") fact = facts.level;
    else if (field == "members") fact = facts.members;
    else if (field == "play_hours") fact = facts.play_frames / kFramesPerHour;
    else {
        error = "unknown field \"" + field + "\"";
        return false;
    }
    // With no "op", {"field":"level","value":20} is met at level 20 or above.
    std::string op = has_member(condition, "op") ? condition.get("op").as_string() : ">=";
    bool result = false;
    if (!compare(fact, op, value.number, result)) {
        error = "unknown op \"" + op + "\"";
        return false;
    }
    met = result && facts.valid;
    return true;
}

}  // namespace

// When the save is missing, empty or of unknown format, every fact except valid keeps its default
// and no summary field is copied.
GameFacts game_facts(const SaveSummary& summary) {
    GameFacts facts;
    facts.valid = summary.is_save && !summary.empty && !summary.unknown_format;
    if (!facts.valid) return facts;
    facts.chapter = summary.chapter;
    facts.level = summary.level;
    facts.members = summary.members;
    facts.play_frames = summary.play_frames;
    facts.units = summary.team;
    return facts;
}

// "all" wins when both keys are present, and an object with neither is treated as a leaf. An empty
// list is an error, not a trivially met condition.
bool achievement_condition(const Json& condition, const GameFacts& facts, bool& met, std::string& error) {
    if (condition.kind != Json::Object) {
        error = "a condition must be an object";
        return false;
    }
    const Json* list = nullptr;
    bool is_all = true;
    const Json& all = condition.get("all");
    if (all.kind != Json::Null) {
        if (all.kind != Json::Array) {
            error = "\"all\" must be a list of conditions";
            return false;
        }
        list = &all;
    } else {
        const Json& any = condition.get("any");
        if (any.kind != Json::Null) {
            if (any.kind != Json::Array) {
                error = "\"any\" must be a list of conditions";
                return false;
            }
            list = &any;
            is_all = false;
        }
    }
    if (!list) return leaf(condition, facts, met, error);

    if (list->items.empty()) {
        error = is_all ? "\"all\" must be a list of conditions" : "\"any\" must be a list of conditions";
        return false;
    }
    // Every element is looked at, so a malformed one is reported wherever it sits.
    bool result = is_all;
    // result starts true for "all" and false for "any". The first nested error returns at once
    // with that element's message.
    for (const Json& element : list->items) {
        bool element_met = false;
        if (!achievement_condition(element, facts, element_met, error)) return false;
        if (is_all) result = result && element_met;
        else result = result || element_met;
    }
    met = result;
    return true;
}

}  // namespace kiln
