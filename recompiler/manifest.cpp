// Loading manifest.tsv and the images it names into the program model.
#include "program.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

namespace recomp {

namespace {

// strtoul with base 0, limited to 32 bits; messages as the number parser reports them.
uint32_t parse_u32(const std::string& text) {
    size_t i = 0, n = text.size();
    // Blanks are space and the characters from tab through carriage return.
    auto blank = [](char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); };
    while (i < n && blank(text[i])) ++i;
    bool negative = false;
    // A sign is accepted. A negative value wraps modulo 2^32 in the return below, so "-1" gives
    // 0xFFFFFFFF.
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    auto digit = [](char ch, unsigned radix) -> int {
        // Anything that is neither a digit nor a letter maps to 99, which fails every radix.
        int d = ch >= '0' && ch <= '9' ? ch - '0'
              : ch >= 'a' && ch <= 'z' ? ch - 'a' + 10
              : ch >= 'A' && ch <= 'Z' ? ch - 'A' + 10 : 99;
        return d < int(radix) ? d : -1;
    };
    unsigned radix = 10;
    if (i < n && text[i] == '0') {
        // The prefix is taken as hex only if a hex digit follows "0x". "0x" or "0xg" stays octal
        // and parses just the leading 0, giving 0. "0755" gives 493.
        if (i + 2 < n + 0 && (text[i + 1] == 'x' || text[i + 1] == 'X') && digit(text[i + 2], 16) >= 0) {
            radix = 16;
            i += 2;
        } else {
            radix = 8;
        }
    }
    // Throws when there are no digits at all, for example on "", " ", "-" or "abc".
    if (i >= n || digit(text[i], radix) < 0) throw std::invalid_argument("stoul: no conversion");
    uint64_t value = 0;
    bool overflow = false;
    // Parsing stops at the first character that is not a digit, and the rest is ignored: "12abc"
    // gives 12.
    for (; i < n && digit(text[i], radix) >= 0; ++i) {
        value = value * radix + unsigned(digit(text[i], radix));
        // Once the value passes 32 bits it is pinned at 2^32, so a long run of digits cannot wrap
        // the 64-bit accumulator. The loop still consumes those digits.
        if (value > 0xFFFFFFFFull) overflow = true, value = 0x100000000ull;
    }
    // The range is checked on the magnitude before the sign, so "0x100000000" and "-0x100000000"
    // both throw.
    if (overflow) throw std::out_of_range("stoul: out of range");
    return negative ? uint32_t(0u - uint32_t(value)) : uint32_t(value);
}

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < line.size()) {
        // An empty line yields no fields. A trailing tab adds no empty last field, so "a\t" gives
        // {"a"}, while "a\t\tb" gives {"a", "", "b"}.
        size_t tab = line.find('\t', start);
        if (tab == std::string::npos) {
            fields.push_back(line.substr(start));
            break;
        }
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    return fields;
}

bool is_identifier(const std::string& s) {
    // Only ASCII letters, digits and underscore are allowed, and the first character is not a
    // digit.
    if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    return std::all_of(s.begin(), s.end(), [](char ch) {
        return ch == '_' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
               (ch >= '0' && ch <= '9');
    });
}

// Symbols are "fn_<module>_xxxxxxxx" and must stay within 63 characters.
constexpr size_t kMaxModuleName = 51;

std::vector<uint8_t> read_image(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() separates a read error from the normal end of file that stops the iterator copy.
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

}  // namespace

Program load_program(const std::string& manifest_path) {
    std::ifstream in(utf8_path(manifest_path));
    if (!in) throw std::runtime_error("cannot open " + manifest_path);
    Program program;
    std::map<std::string, std::string> hooks;
    std::set<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        // The text-mode read of the target platform drops the CR of a CR LF pair.
        if (!in.eof() && !line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> f = split_tabs(line);
        if (f.empty()) continue;
        auto bad = [&]() { return std::runtime_error("bad manifest line: " + line); };
        const std::string& kind = f[0];
        if (kind == "module") {
            // A module line is name, base and image path. The name must be an identifier of at
            // most 51 characters that no earlier module line used.
            if (f.size() < 4 || !is_identifier(f[1]) || f[1].size() > kMaxModuleName ||
                names.count(f[1]))
                throw bad();
            Module m;
            m.base = parse_u32(f[2]);
            m.image = read_image(f[3]);
            m.name = f[1];
            names.insert(m.name);
            program.modules.push_back(std::move(m));
        } else if (kind == "section" || kind == "func" || kind == "entry") {
            // An entry needs address, mode and name. A func also needs a size before the mode. A
            // section needs two numbers and a string. Extra fields are ignored.
            size_t need = kind == "entry" ? 4 : kind == "func" ? 5 : 4;
            if (f.size() < need || program.modules.empty()) throw bad();
            // Section, func and entry lines belong to the nearest module line above them.
            Module& m = program.modules.back();
            if (kind == "section") {
                Section s{parse_u32(f[1]), parse_u32(f[2]), f[3]};
                m.sections.push_back(std::move(s));
                continue;
            }
            Function fn;
            fn.addr = parse_u32(f[1]);
            if (kind == "func") {
                fn.size = parse_u32(f[2]);
                fn.end = fn.addr + fn.size;
                // Any mode other than "thumb" means ARM code.
                fn.thumb = f[3] == "thumb";
                fn.name = f[4];
            } else {
                // An entry line has no size. Its end and size are filled in after sorting, below.
                fn.entry = true;
                fn.thumb = f[2] == "thumb";
                fn.name = f[3];
            }
            m.functions.push_back(std::move(fn));
        } else if (kind == "hle") {
            if (f.size() < 3 || !is_identifier(f[2])) throw bad();
            // A later hle line for the same function name replaces the earlier one. The hook is
            // applied to functions with that name in every module.
            hooks[f[1]] = f[2];
        } else {
            throw bad();
        }
    }
    if (in.bad()) throw std::runtime_error("cannot read " + manifest_path);
    for (Module& m : program.modules) {
        std::sort(m.functions.begin(), m.functions.end(),
                  [](const Function& a, const Function& b) { return a.addr < b.addr; });
        for (size_t i = 1; i < m.functions.size(); ++i) {
            // After sorting, equal addresses are adjacent. A func and an entry at the same address
            // are rejected like two funcs.
            if (m.functions[i].addr != m.functions[i - 1].addr) continue;
            char addr[16];
            std::snprintf(addr, sizeof addr, "0x%08x", m.functions[i].addr);
            throw std::runtime_error("two functions at " + std::string(addr) + " in module " + m.name);
        }
        // An entry takes the end of the closest non-entry function before it in address order. For
        // example, a func at 0x1000 of size 0x100 ends at 0x1100, so an entry at 0x1040 gets size
        // 0xC0, and an entry at 0x1200 gets end 0x1100 and size 0. An entry before any func gets
        // end 0.
        uint32_t running_end = 0;
        for (Function& fn : m.functions) {
            if (!fn.entry) {
                running_end = fn.end;
                continue;
            }
            fn.end = running_end;
            fn.size = running_end > fn.addr ? running_end - fn.addr : 0;
        }
        if (hooks.empty()) continue;
        for (Function& fn : m.functions) {
            auto it = hooks.find(fn.name);
            if (it != hooks.end()) fn.hle = it->second;
        }
    }
    return program;
}

}  // namespace recomp
