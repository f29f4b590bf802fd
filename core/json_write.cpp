/*
 * Writes a Json tree as indented text. write recurses by kind and puts each array item and object
 * member on its own line, indented by two spaces per depth; json_write then adds a final newline.
 * Strings escape quotes, backslashes and control bytes; whole numbers print without a fraction.
 */
#include <cmath>
#include <cstdio>

#include "kiln/json.h"

namespace kiln {
namespace {

void write_string(const std::string& text, std::string& out) {
    out += '"';
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

void write_number(double n, std::string& out) {
    // NaN and infinities have no JSON form, so they are written as null.
    if (!std::isfinite(n)) {
        out += "null";
        return;
    }
    char buffer[64];
    // Whole numbers below 1e15 print without a point or exponent, e.g. 42.0 as 42. Other numbers
    // use 17 significant digits, e.g. 0.1 as 0.10000000000000001.
    if (n == std::trunc(n) && std::fabs(n) < 1e15) std::snprintf(buffer, sizeof buffer, "%.0f", n);
    else std::snprintf(buffer, sizeof buffer, "%.17g", n);
    out += buffer;
}

void write(const Json& value, std::string& out, int depth) {
    switch (value.kind) {
    case Json::Null: out += "null"; break;
    case Json::Bool: out += value.boolean ? "true" : "false"; break;
    case Json::Number: write_number(value.number, out); break;
    case Json::String: write_string(value.text, out); break;
    case Json::Array:
        if (value.items.empty()) {
            out += "[]";
            break;
        }
        out += '[';
        for (size_t i = 0; i < value.items.size(); ++i) {
            if (i) out += ',';
            out += '\n';
            // Items sit at depth+1, so a top-level [1,2] becomes '[', then 1 and 2 on lines
            // indented two spaces, then ']' at column 0.
            out.append(size_t(2 * (depth + 1)), ' ');
            write(value.items[i], out, depth + 1);
        }
        out += '\n';
        out.append(size_t(2 * depth), ' ');
        out += ']';
        break;
    case Json::Object:
        if (value.members.empty()) {
            out += "{}";
            break;
        }
        out += '{';
        for (size_t i = 0; i < value.members.size(); ++i) {
            if (i) out += ',';
            out += '\n';
            out.append(size_t(2 * (depth + 1)), ' ');
            write_string(value.members[i].first, out);
            out += ": ";
            write(value.members[i].second, out, depth + 1);
        }
        out += '\n';
        out.append(size_t(2 * depth), ' ');
        out += '}';
        break;
    }
}

}  // namespace

std::string json_write(const Json& value) {
    std::string out;
    write(value, out, 0);
    out += '\n';
    return out;
}

}  // namespace kiln
