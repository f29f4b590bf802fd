#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "kiln/json.h"

namespace {

// On failure the test is marked failed with the text and message, and the default Json is
// returned.
kiln::Json parse_ok(const std::string& text) {
    kiln::Json value;
    std::string error;
    EXPECT_TRUE(kiln::json_parse(text, value, error)) << text << " -> " << error;
    return value;
}

// Seeds value with Number 42 and error with a sentinel, so a parser that writes partial results on
// failure is caught.
std::string parse_error(const std::string& text) {
    kiln::Json value;
    value.kind = kiln::Json::Number;
    value.number = 42;
    std::string error = "untouched";
    EXPECT_FALSE(kiln::json_parse(text, value, error)) << text;
    // A failed parse leaves the output as it was.
    EXPECT_EQ(value.kind, kiln::Json::Number);
    EXPECT_EQ(value.number, 42);
    return error;
}

// Wraps inner in depth brackets; e.g. nested(2, "1") is "[[1]]".
std::string nested(int depth, const std::string& inner) {
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

TEST(JsonRead, ErrorsCarryLineAndMessage) {
    struct Case {
        std::string text, error;
    } cases[] = {
        {"", "line 1: expected a value"},
        {"\xEF\xBB\xBF", "line 1: expected a value"},
        {" \t\r\n ", "line 2: expected a value"},
        {"1 2", "line 1: text after the value"},
        {"[1 2]", "line 1: expected ',' or ']'"},
        {"[1,]", "line 1: unexpected character"},
        {"[1", "line 1: expected ',' or ']'"},
        {"{\"a\":1,}", "line 1: expected a key"},
        {"{1:2}", "line 1: expected a key"},
        {"{\"a\" 1}", "line 1: expected ':'"},
        {"{\"a\":1 \"b\":2}", "line 1: expected ',' or '}'"},
        {"-", "line 1: bad number"},
        {"-x", "line 1: bad number"},
        {"+1", "line 1: unexpected character"},
        {"[\n\"a\nb\"]", "line 3: control character in a string"},
        {"\"\\x\"", "line 1: bad escape in a string"},
        {"\"abc", "line 1: unterminated string"},
        {"\"abc\\", "line 1: unterminated string"},
        {"\"\\u12\"", "line 1: bad \\u escape"},
        {"\"\\u12G4\"", "line 1: bad \\u escape"},
        {"\"\\uD83D\\uZZZZ\"", "line 1: bad \\u escape"},
        {"truex", "line 1: text after the value"},
        {"tru", "line 1: unexpected character"},
        {"\n\n  nul", "line 3: unexpected character"},
        {nested(65, "1"), "line 1: nested too deep"},
        {nested(66, ""), "line 1: nested too deep"},
    };
    // Each case is checked through parse_error, so every failure must also leave the output value
    // unchanged.
    for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << "input: " << c.text;
}

TEST(JsonRead, Values) {
    kiln::Json v = parse_ok("\xEF\xBB\xBF { \"n\": -2.5e1, \"t\": true, \"f\": false, \"z\": null, \"s\": \"x\\u0000y\","
                            " \"a\": [1, [], {}] }\r\n");
    ASSERT_EQ(v.kind, kiln::Json::Object);
    EXPECT_EQ(v.get("n").number, -25);
    EXPECT_TRUE(v.get("t").boolean);
    EXPECT_EQ(v.get("f").kind, kiln::Json::Bool);
    EXPECT_FALSE(v.get("f").boolean);
    EXPECT_EQ(v.get("z").kind, kiln::Json::Null);
    EXPECT_EQ(v.get("s").as_string(), std::string("x\0y", 3));
    ASSERT_EQ(v.get("a").items.size(), 3u);
    EXPECT_EQ(v.get("a").items[1].kind, kiln::Json::Array);
    EXPECT_EQ(v.get("a").items[2].kind, kiln::Json::Object);
    EXPECT_EQ(v.get("missing").kind, kiln::Json::Null);
    EXPECT_EQ(v.get("n").as_string(), "");
    EXPECT_EQ(v.get("n").get("n").kind, kiln::Json::Null);

    // The number forms the C library reads from a digit or a minus sign.
    EXPECT_EQ(parse_ok("007").number, 7);
    EXPECT_EQ(parse_ok("0x1A").number, 26);
    EXPECT_TRUE(std::isinf(parse_ok("-Infinity").number));
    EXPECT_TRUE(std::isnan(parse_ok("-nan").number));

    // The deepest inputs accepted: 64 arrays plus a number, or 65 empty arrays; one level more
    // fails.
    EXPECT_EQ(parse_ok(nested(64, "1")).kind, kiln::Json::Array);
    EXPECT_EQ(parse_ok(nested(65, "")).kind, kiln::Json::Array);
}

// A repeated key updates the existing member in place: it keeps its first index but takes the
// latest value.
TEST(JsonRead, RepeatedKeyKeepsFirstPositionAndLastValue) {
    kiln::Json v = parse_ok("{\"a\": 1, \"a\": 2, \"b\": 3}");
    ASSERT_EQ(v.members.size(), 2u);
    EXPECT_EQ(v.members[0].first, "a");
    EXPECT_EQ(v.members[0].second.number, 2);
    EXPECT_EQ(v.members[1].first, "b");
    EXPECT_EQ(v.members[1].second.number, 3);
}

// A mod's settings.json is outside input: a large object must read in linear time, with the
// same rule for repeated keys as a small one, whether the repeat comes early or late. The time
// is measured against an array of the same pairs read in the same run, in processor time and
// as the best of three, so a busy machine does not decide: quadratic, the object took hundreds
// of times as long.
TEST(JsonRead, LargeObjectsReadInLinearTime) {
    // 100000 distinct keys, then repeats appended at the end, so any per-key search over the
    // member list would cost about 10^10 comparisons.
    const int kKeys = 100000;
    std::string object = "{", pairs = "[";
    for (int i = 0; i < kKeys; ++i) {
        object += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
        pairs += "[\"k" + std::to_string(i) + "\", " + std::to_string(i) + "],";
    }
    // Repeats hit keys at indexes 3, 31, 32 and the last one; k3 repeats twice, so the final -4
    // must win and the member count stays kKeys.
    object += "\"k3\": -3, \"k31\": -31, \"k32\": -32, \"k99999\": -1, \"k3\": -4}";
    pairs += "[]]";
    // std::clock measures processor time, so waiting on a busy machine does not count.
    auto seconds = [](const std::string& text) {
        const std::clock_t start = std::clock();
        parse_ok(text);
        return double(std::clock() - start) / CLOCKS_PER_SEC;
    };
    // The baseline is the best of three array reads. The object gets up to three tries, and
    // retries stop once one beats 25 × baseline; e.g. a 0.02 s baseline sets a 0.5 s bar.
    const double baseline = std::min({seconds(pairs), seconds(pairs), seconds(pairs)});
    double best = seconds(object);
    for (int run = 0; run < 2 && best >= 25 * baseline; ++run) best = std::min(best, seconds(object));
    EXPECT_LT(best, 25 * baseline) << "the array of pairs took " << baseline << " s";

    kiln::Json v = parse_ok(object);
    ASSERT_EQ(v.members.size(), size_t(kKeys));
    // Key i must still sit at index i, so the repeats moved nothing.
    for (int i : {0, 3, 31, 32, 33, 50000, kKeys - 1}) EXPECT_EQ(v.members[size_t(i)].first, "k" + std::to_string(i));
    EXPECT_EQ(v.members[3].second.number, -4);
    EXPECT_EQ(v.members[31].second.number, -31);
    EXPECT_EQ(v.members[32].second.number, -32);
    // k33 was never repeated and keeps 33, showing that a repeat of its neighbour k32 changed only
    // k32.
    EXPECT_EQ(v.members[33].second.number, 33);
    EXPECT_EQ(v.members[kKeys - 1].second.number, -1);
    EXPECT_EQ(v.get("k32").number, -32);
}

// Escapes become UTF-8 bytes. A valid high/low surrogate pair becomes one four-byte sequence, and
// any surrogate without its partner is encoded alone as a three-byte sequence.
TEST(JsonRead, CodeEscapes) {
    struct Case {
        std::string escaped, bytes;
    } cases[] = {
        {"\\u00e9", "\xC3\xA9"},
        {"\\u0041\\u07FF", "A\xDF\xBF"},
        {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
        {"\\udbff\\udfff", "\xF4\x8F\xBF\xBF"},
        // A high surrogate is paired only with a low one; otherwise each escape stands alone.
        {"\\uD83D", "\xED\xA0\xBD"},
        {"\\uD83Dx", "\xED\xA0\xBDx"},
        {"\\uDE00", "\xED\xB8\x80"},
        {"\\uD888\\u1234", "\xED\xA2\x88\xE1\x88\xB4"},
        {"\\uDBFF\\uFFFF", "\xED\xAF\xBF\xEF\xBF\xBF"},
        {"\\uD800\\uD83D\\uDE00", "\xED\xA0\x80\xF0\x9F\x98\x80"},
        {"\\\"\\/\\\\\\b\\f\\n\\r\\t", "\"/\\\b\f\n\r\t"},
    };
    // Each escape is wrapped in quotes and parsed as a whole string.
    for (const auto& c : cases) EXPECT_EQ(parse_ok("\"" + c.escaped + "\"").text, c.bytes) << c.escaped;
}

// set on a default Json turns it into an object. The writer indents two spaces per level, puts one
// item per line and ends with a newline.
TEST(JsonWrite, Layout) {
    kiln::Json root;
    kiln::Json list;
    kiln::Json one, two;
    one.kind = two.kind = kiln::Json::Number;
    one.number = 1;
    two.number = 2;
    list.push(one);
    list.push(two);
    root.set("a", list);
    EXPECT_EQ(kiln::json_write(root), "{\n  \"a\": [\n    1,\n    2\n  ]\n}\n");

    kiln::Json empty_parts;
    // "x" starts as a default Json and is later replaced, still written first, so set on an
    // existing key keeps its position.
    empty_parts.set("x", kiln::Json{});
    kiln::Json arr;
    arr.kind = kiln::Json::Array;
    empty_parts.set("y", arr);
    kiln::Json obj;
    obj.kind = kiln::Json::Object;
    empty_parts.set("z", obj);
    empty_parts.set("x", one);  // replaced in place
    EXPECT_EQ(kiln::json_write(empty_parts), "{\n  \"x\": 1,\n  \"y\": [],\n  \"z\": {}\n}\n");
}

// Whole numbers print without a decimal point, and 0.1 shows its binary rounding at 17 significant
// digits. 1e15 stays plain while 1e17 switches to exponent form, and infinity and NaN, which JSON
// cannot hold, print as null.
TEST(JsonWrite, NumbersAndStrings) {
    struct Case {
        double n;
        std::string text;
    } numbers[] = {
        {3, "3"},
        {2.5, "2.5"},
        {-0.0, "-0"},
        {0.1, "0.10000000000000001"},
        {1e15, "1000000000000000"},
        {1e17, "1e+17"},
        {1e20, "1e+20"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : numbers) {
        kiln::Json v;
        v.kind = kiln::Json::Number;
        v.number = c.n;
        EXPECT_EQ(kiln::json_write(v), c.text + "\n");
    }
    kiln::Json s;
    s.kind = kiln::Json::String;
    // The explicit length 19 keeps the trailing NUL byte that a C string literal would cut off.
    s.text = std::string("a\tb\nc\rd\"e\\f/\b\f\x1b\x7f\xC3\xA9\0", 19);
    EXPECT_EQ(kiln::json_write(s), "\"a\\tb\\nc\\rd\\\"e\\\\f/\\u0008\\u000c\\u001b\x7f\xC3\xA9\\u0000\"\n");
}

// Writing the re-parsed text again must give identical output, member order must survive, and
// 1e300 and -3e-7 must come back exactly.
TEST(JsonWrite, ReadsBackToTheSameValue) {
    const std::string text =
        "{\"z\": [1, 2.25, -3e-7, 1e300, true, null, \"\\u0001\\ud83d\\ude00\\u00e9\"],"
        " \"a\": {\"nested\": {\"deep\": [[], {}]}}, \"m\": \"\"}";
    kiln::Json first = parse_ok(text);
    std::string written = kiln::json_write(first);
    kiln::Json second = parse_ok(written);
    EXPECT_EQ(kiln::json_write(second), written);
    ASSERT_EQ(second.members.size(), 3u);
    EXPECT_EQ(second.members[0].first, "z");
    EXPECT_EQ(second.members[1].first, "a");
    EXPECT_EQ(second.get("z").items[3].number, 1e300);
    EXPECT_EQ(second.get("z").items[2].number, -3e-7);
    EXPECT_EQ(second.get("z").items[6].text, first.get("z").items[6].text);
}

// push turns any non-array into an array and clears its text; set turns any non-object into an
// object and clears its items.
TEST(JsonValue, SetAndPushReplaceOtherKinds) {
    kiln::Json v;
    v.kind = kiln::Json::String;
    v.text = "gone";
    v.push(kiln::Json{});
    EXPECT_EQ(v.kind, kiln::Json::Array);
    EXPECT_EQ(v.text, "");
    EXPECT_EQ(v.items.size(), 1u);
    v.set("k", kiln::Json{});
    EXPECT_EQ(v.kind, kiln::Json::Object);
    EXPECT_TRUE(v.items.empty());
    EXPECT_EQ(v.members.size(), 1u);
}

}  // namespace
