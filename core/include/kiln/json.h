#pragma once
// A small JSON value with a reader that reports line-numbered errors and a pretty-printing writer.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kiln {

struct Json {
    enum Kind : int32_t { Null = 0, Bool = 1, Number = 2, String = 3, Array = 4, Object = 5 };

    Kind kind = Null;
    bool boolean = false;
    double number = 0;
    std::string text;                                  // UTF-8 bytes as read; may hold NUL bytes
    std::vector<Json> items;                           // Array elements
    std::vector<std::pair<std::string, Json>> members; // Object members in first-added order, unique keys

    // Defaulted in json.cpp, where Json is complete: left implicit, they make clang instantiate
    // std::pair<std::string, Json> while Json is still incomplete.
    Json();
    Json(const Json&);
    Json(Json&&) noexcept;
    Json& operator=(const Json&);
    Json& operator=(Json&&) noexcept;
    ~Json();

    // The first member named key; a shared null value when there is none or this is not an object.
    const Json& get(const std::string& key) const;
    // text for a string, a shared empty string otherwise.
    const std::string& as_string() const;
    // Makes this an object if needed; replaces an existing member in place or appends.
    void set(const std::string& key, Json value);
    // Makes this an array if needed; appends.
    void push(Json value);
};

// Reads one document. On failure out is untouched and error holds "line N: reason".
bool json_parse(const std::string& text, Json& out, std::string& error);

// Two-space indented text ending with one newline.
std::string json_write(const Json& value);

}  // namespace kiln
