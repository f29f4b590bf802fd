/*
 * Json's copy, move and destruction are defaulted. Reads return shared static empty values on a
 * miss or a wrong kind. set and push first reset a value of another kind to an empty Object or
 * Array; set then replaces a member with the same key in place, or appends a new one.
 */
#include "kiln/json.h"

namespace kiln {

Json::Json() = default;
Json::Json(const Json&) = default;
Json::Json(Json&&) noexcept = default;
Json& Json::operator=(const Json&) = default;
Json& Json::operator=(Json&&) noexcept = default;
Json::~Json() = default;

const Json& Json::get(const std::string& key) const {
    // A single shared empty value, so a missing key still yields a reference that outlives the
    // call.
    static const Json kNull;
    for (const auto& member : members)
        if (member.first == key) return member.second;
    return kNull;
}

const std::string& Json::as_string() const {
    static const std::string kEmpty;
    return kind == String ? text : kEmpty;
}

void Json::set(const std::string& key, Json value) {
    if (kind != Object) {
        *this = Json{};
        kind = Object;
    }
    for (auto& member : members) {
        if (member.first == key) {
            member.second = std::move(value);
            return;
        }
    }
    members.emplace_back(key, std::move(value));
}

void Json::push(Json value) {
    if (kind != Array) {
        *this = Json{};
        kind = Array;
    }
    items.push_back(std::move(value));
}

}  // namespace kiln
