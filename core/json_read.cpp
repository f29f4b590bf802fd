/*
 * Parses JSON text into a Json tree by recursive descent. json_parse skips a UTF-8 byte order
 * mark, has Parser::value read one value, then accepts only whitespace after it. Parser holds the
 * position and the first error message, which fail prefixes with a line number; each step returns
 * false and its callers unwind on that. Strings decode their escapes, surrogate pairs included,
 * into UTF-8, and object members go through add_member so a repeated key behaves as with
 * Json::set. On failure out is untouched and error holds the message.
 */
#include <cstdlib>
#include <unordered_map>

#include "kiln/json.h"

namespace kiln {
namespace {

// depth counts enclosing arrays and objects, with the top value at depth 0, so 65 levels (0 to 64)
// are read and a 66th fails before value recurses again.
constexpr int kMaxDepth = 65;
// Objects up to this many members find a repeated key by scanning; larger ones through an index,
// so reading an object stays linear in its size.
constexpr size_t kScanLimit = 32;

// Stores a member as Json::set does: a repeated key keeps its first place and takes the last value.
void add_member(Json& object, std::string&& key, Json&& value, std::unordered_map<std::string, size_t>& index) {
    auto& members = object.members;
    if (members.size() < kScanLimit) {
        for (auto& member : members) {
            if (member.first == key) {
                member.second = std::move(value);
                return;
            }
        }
        members.emplace_back(std::move(key), std::move(value));
        // On the 32nd member the index is filled with every member so far; from then on only the
        // index is consulted, so it must stay in step with members.
        if (members.size() == kScanLimit)
            for (size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
        return;
    }
    // try_emplace records members.size(), the position the new member is about to take; an
    // existing key instead gives the position of its first appearance.
    auto [at, added] = index.try_emplace(key, members.size());
    if (!added) {
        members[at->second].second = std::move(value);
        return;
    }
    members.emplace_back(std::move(key), std::move(value));
}

struct Parser {
    // Bound to the caller's string, which must outlive the Parser.
    const std::string& text;
    size_t pos = 0;
    // Empty until the first failure; only that first message is kept.
    std::string error;

    bool at_end() const { return pos >= text.size(); }
    char peek() const { return text[pos]; }

    bool fail(const char* message) {
        if (!error.empty()) return false;
        size_t line = 1;
        for (size_t i = 0; i < pos && i < text.size(); ++i)
            if (text[i] == '\n') ++line;
        error = "line " + std::to_string(line) + ": " + message;
        return false;
    }

    void skip_space() {
        while (!at_end()) {
            char c = peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos;
        }
    }

    // The size check comes first so compare never reads past the end; pos moves only on a match.
    bool literal(const char* word, size_t len) {
        if (text.size() - pos < len || text.compare(pos, len, word) != 0) return false;
        pos += len;
        return true;
    }

    // Four hex digits at pos (just after "\u").
    bool hex4(unsigned& code) {
        // On a bad digit pos stays on it, so the message names the line of the escape.
        if (text.size() - pos < 4) return fail("bad \\u escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text[pos];
            unsigned digit;
            if (c >= '0' && c <= '9') digit = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
            else return fail("bad \\u escape");
            // Digits accumulate most significant first: "00e9" gives 0, 0, 0, then 14*16+9 = 233.
            code = code * 16 + digit;
            ++pos;
        }
        return true;
    }

    // Writes 1 to 4 UTF-8 bytes; e.g. 233 is below 0x800, so it becomes 0xC0|3 = 0xC3 and then
    // 0x80|0x29 = 0xA9.
    static void append_utf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code > 0xFFFF) {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // pos is just after "\u".
    bool code_escape(std::string& out) {
        unsigned code = 0;
        if (!hex4(code)) return false;
        if (code >= 0xD800 && code <= 0xDBFF && text.size() - pos >= 2 && text[pos] == '\\' && text[pos + 1] == 'u') {
            size_t second_at = pos;
            pos += 2;
            unsigned low = 0;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
                // Not a pair: the second escape is read again on its own.
                pos = second_at;
            }
        }
        append_utf8(out, code);
        return true;
    }

    bool string(std::string& out) {
        // Precondition: pos is on the opening quote. On success pos is just past the closing
        // quote.
        ++pos;  // opening quote
        for (;;) {
            if (at_end()) return fail("unterminated string");
            unsigned char c = static_cast<unsigned char>(text[pos]);
            if (c == '"') {
                ++pos;
                return true;
            }
            // Raw bytes below 0x20 are rejected. Bytes 0x80 and above are copied unchanged, so
            // UTF-8 text keeps its bytes.
            if (c < 0x20) {
                ++pos;
                return fail("control character in a string");
            }
            if (c != '\\') {
                out += char(c);
                ++pos;
                continue;
            }
            // A backslash as the last character leaves no escape letter to read.
            if (pos + 1 >= text.size()) {
                ++pos;
                return fail("unterminated string");
            }
            ++pos;
            char e = text[pos];
            switch (e) {
            case '"': case '/': case '\\': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
                ++pos;
                if (!code_escape(out)) return false;
                // code_escape has already moved pos past its digits, so the ++pos after the switch
                // is skipped.
                continue;
            default: return fail("bad escape in a string");
            }
            ++pos;
        }
    }

    bool value(Json& out, int depth) {
        if (depth >= kMaxDepth) return fail("nested too deep");
        skip_space();
        if (at_end()) return fail("expected a value");
        char c = peek();
        if (c == '"') {
            out.kind = Json::String;
            return string(out.text);
        }
        if (c == '[') {
            ++pos;
            out.kind = Json::Array;
            skip_space();
            // An empty array is taken here, so a ']' right after '[' is not read as a missing
            // value. A trailing comma, as in [1,], still fails in value.
            if (!at_end() && peek() == ']') {
                ++pos;
                return true;
            }
            for (;;) {
                Json item;
                if (!value(item, depth + 1)) return false;
                out.items.push_back(std::move(item));
                skip_space();
                if (!at_end() && peek() == ',') {
                    ++pos;
                    continue;
                }
                if (!at_end() && peek() == ']') {
                    ++pos;
                    return true;
                }
                return fail("expected ',' or ']'");
            }
        }
        if (c == '{') {
            ++pos;
            out.kind = Json::Object;
            skip_space();
            if (!at_end() && peek() == '}') {
                ++pos;
                return true;
            }
            // One index per object; add_member uses it once the object reaches kScanLimit members.
            std::unordered_map<std::string, size_t> index;
            for (;;) {
                skip_space();
                // This check also rejects a trailing comma before '}', since the loop returns here
                // after each ','.
                if (at_end() || peek() != '"') return fail("expected a key");
                std::string key;
                if (!string(key)) return false;
                skip_space();
                if (at_end() || peek() != ':') return fail("expected ':'");
                ++pos;
                Json member;
                if (!value(member, depth + 1)) return false;
                // The member is added only after its whole value has been read; a failing value
                // returns before this line.
                add_member(out, std::move(key), std::move(member), index);
                skip_space();
                if (!at_end() && peek() == ',') {
                    ++pos;
                    continue;
                }
                if (!at_end() && peek() == '}') {
                    ++pos;
                    return true;
                }
                return fail("expected ',' or '}'");
            }
        }
        if (literal("true", 4)) {
            out.kind = Json::Bool;
            out.boolean = true;
            return true;
        }
        if (literal("false", 5)) {
            out.kind = Json::Bool;
            out.boolean = false;
            return true;
        }
        if (literal("null", 4)) {
            out.kind = Json::Null;
            return true;
        }
        // strtod reads as far as it can and pos moves by the count it took; e.g. "12.5e1]" takes 6
        // characters and leaves pos on ']'.
        if (c == '-' || (c >= '0' && c <= '9')) {
            // strtod stops at the string's terminating NUL, so it never reads past the text.
            const char* start = text.c_str() + pos;
            char* end = nullptr;
            double number = std::strtod(start, &end);
            // end == start means strtod read nothing, e.g. a lone '-'.
            if (end == start) return fail("bad number");
            pos += size_t(end - start);
            out.kind = Json::Number;
            out.number = number;
            return true;
        }
        return fail("unexpected character");
    }
};

}  // namespace

bool json_parse(const std::string& text, Json& out, std::string& error) {
    Parser parser{text, 0, {}};
    // The byte order mark is skipped by moving pos, so fail still counts lines from the real start
    // of the text.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) parser.pos = 3;
    Json result;
    if (parser.value(result, 0)) {
        parser.skip_space();
        if (parser.at_end()) {
            // out is written only on full success; on any failure it keeps its previous value.
            out = std::move(result);
            return true;
        }
        // The value was read but something other than whitespace follows, e.g. "1 2"; fail reports
        // the line of that character.
        parser.fail("text after the value");
    }
    error = parser.error;
    return false;
}

}  // namespace kiln
