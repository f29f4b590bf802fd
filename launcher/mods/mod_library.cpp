/*
 * Holds the state the Mods page and the verbs share, and the helpers that read mods/. mod_names
 * and enabled_list give the two lists the module matches with has_name. read_mod turns one entry
 * into a ModEntry, and folder_name makes a name a new entry may take. set_status and set_stopped
 * write the status fields, always under g_worker's mutex.
 */
#include "mod_library.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "kiln/config.h"
#include "kiln/files.h"
#include "kiln/mod_package.h"
#include "kiln/names.h"
#include "kiln/small_file.h"
#include "kiln/visible_text.h"
#include "paths.h"
#include "settings_store.h"

namespace launcher::mods {

// The list the Mods page shows; save_enabled stores its enabled entries in this order.
std::vector<ModEntry> g_mods;
ModWorker g_worker;
bool g_open_settings = false;

namespace {

namespace fs = std::filesystem;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One dot-separated component starting at pos; "0" past the end.
std::string component(const std::string& text, size_t pos) {
    // Past the end, a version counts as having a zero component. So "1.0" and "1" compare equal:
    // the second step compares "0" with "0".
    if (pos >= text.size()) return "0";
    size_t end = text.find('.', pos);
    return text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

bool numeric(const std::string& text) {
    // At most 18 digits, so stoull cannot overflow; longer or non-digit components compare as
    // strings.
    return !text.empty() && text.size() <= 18 && std::all_of(text.begin(), text.end(), is_digit);
}

size_t next_position(const std::string& text, size_t pos) {
    // Stays at the end once there, so the shorter version keeps yielding "0" while the longer one
    // goes on.
    if (pos >= text.size()) return pos;
    size_t end = text.find('.', pos);
    return end == std::string::npos ? text.size() : end + 1;
}

}  // namespace

std::string mods_dir() { return paths().base + "mods/"; }

std::vector<std::string> mod_names() {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(kiln::fs_path(mods_dir()), ec);
    // A read error on the folder, or while iterating, ends the listing with whatever was gathered
    // so far.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = kiln::utf8_string(it->path().filename());
        // Names starting with a dot, such as the .criando working folder, are never listed as
        // mods.
        if (name.empty() || name[0] == '.') continue;
        std::error_code type_ec;
        if (it->is_directory(type_ec) || (it->is_regular_file(type_ec) && is_zip_name(name)))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool has_name(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return kiln::same_entry_name(n, name); });
}

std::string listing(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& name : names) out += name + "\n";
    return out;
}

std::vector<std::string> enabled_list() {
    std::string value = settings().get("mods", "enabled");
    std::vector<std::string> items;
    size_t pos = 0;
    // The <= lets an empty value or a trailing comma pass once more with an empty item, which is
    // dropped. Then pos = comma + 1 passes the size and ends the loop.
    while (pos <= value.size()) {
        size_t comma = value.find(',', pos);
        if (comma == std::string::npos) comma = value.size();
        size_t first = value.find_first_not_of(" \t", pos);
        std::string item;
        if (first != std::string::npos && first < comma) {
            // first < comma guarantees comma is at least 1, so comma - 1 cannot wrap, and the
            // backward search finds at least first.
            size_t last = value.find_last_not_of(" \t", comma - 1);
            item = value.substr(first, last + 1 - first);
        }
        // Repeats, under the file system's comparison, are dropped; the first keeps its place.
        if (!item.empty() && !has_name(items, item)) items.push_back(item);
        pos = comma + 1;
    }
    return items;
}

std::string join_enabled(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

void save_enabled() {
    std::vector<std::string> files;
    for (const ModEntry& entry : g_mods)
        if (entry.enabled) files.push_back(entry.file);
    settings_set("mods", "enabled", join_enabled(files));
}

std::string oversized_text(const kiln::ModPackage& package) {
    std::string out;
    // Each member is checked against its own limit; both messages are joined with "; " when both
    // are too large.
    for (const auto& [name, limit] : {std::pair{"mod.ini", kiln::kModIniLimit}, {"settings.json", kiln::kModSettingsLimit}})
        if (const auto* member = package.find(name); member && member->size > limit)
            out += (out.empty() ? "" : "; ") + kiln::too_large_error(member->name, limit);
    return out;
}

ModEntry read_mod(const std::string& file) {
    ModEntry entry;
    entry.file = file;
    entry.is_zip = is_zip_name(file);
    kiln::Config ini;
    kiln::ModPackage package;
    std::string error;
    // A package that does not open leaves ini empty and problem empty, so the entry keeps only
    // file, is_zip and name = file.
    if (package.open(mods_dir() + file, error)) {
        entry.problem = oversized_text(package);
        std::string text;
        if (const auto* member = package.find("mod.ini");
            member && package.read_text(*member, kiln::kModIniLimit, text, error))
            kiln::ini_parse(text, file + "/mod.ini", ini);
        if (const auto* member = package.find("settings.json");
            member && package.read_text(*member, kiln::kModSettingsLimit, text, error))
            kiln::mod_settings_parse(text, entry.settings, error);
    }
    entry.name = ini.get("mod", "name");
    entry.version = ini.get("mod", "version");
    entry.author = ini.get("mod", "author");
    entry.description = ini.get("mod", "description");
    entry.type = ini.get("mod", "type");
    entry.language = ini.get("mod", "language");
    if (entry.name.empty()) entry.name = file;
    return entry;
}

bool is_zip_name(const std::string& name) {
    std::string ext = kiln::utf8_string(kiln::fs_path(name).extension());
    // Only the extension is lowercased, so "Mod.ZIP" counts as a zip.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".zip";
}

std::string folder_name(const std::string& text) {
    // Characters Windows refuses in names, controls (C0, C1, bidirectional) and bytes that are
    // no UTF-8 become "-".
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t control = kiln::control_length(text, i);
        if (control != 0 || std::string_view("\"*,/:<>?\\|").find(text[i]) != std::string_view::npos) {
            out += '-';
            // A control sequence of several bytes becomes a single "-".
            i += control ? control : 1;
        } else {
            const size_t n = kiln::char_length(text, i);
            out.append(text, i, n);
            i += n;
        }
    }
    size_t digits = 0;
    while (digits < out.size() && is_digit(out[digits])) ++digits;
    // A leading number followed by " - " is dropped: "12 - Name" becomes "Name". Digits without "
    // - " after them stay.
    if (digits > 0 && out.compare(digits, 3, " - ") == 0) out.erase(0, digits + 3);
    if (out.size() > 96) {
        size_t cut = 96;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    // A leading "." would hide the mod from every list (and could name a working folder).
    out.erase(0, out.find_first_not_of('.'));
    // A name that lost everything, such as one made only of dots, becomes "mod".
    if (out.empty()) return "mod";
    // "CON" or "nul.pack" would open a device on Windows: the part before the dot gets a suffix
    if (kiln::reserved_device_name(out)) out.insert(std::min(out.find('.'), out.size()), "-mod");
    return out;
}

// Walks both versions one component at a time. The first difference decides, by value when both
// components are numeric and by byte order otherwise; equal versions give false. Example: "1.10"
// against "1.9" compares 10 > 9, so it is newer; "1.0b" against "1.0a" compares "0b" > "0a".
bool newer_version(const std::string& a, const std::string& b) {
    size_t pa = 0, pb = 0;
    while (pa < a.size() || pb < b.size()) {
        std::string ca = component(a, pa), cb = component(b, pb);
        if (numeric(ca) && numeric(cb)) {
            unsigned long long na = std::stoull(ca), nb = std::stoull(cb);
            if (na != nb) return na > nb;
        } else if (ca != cb) {
            // A numeric component against a non-numeric one also compares as strings, so "1.2"
            // against "1.x" is decided by "2" < "x".
            return ca > cb;
        }
        pa = next_position(a, pa);
        pb = next_position(b, pb);
    }
    return false;
}

void set_status(const std::string& text, bool error) {
    std::lock_guard<std::mutex> lock(g_worker.mutex);
    g_worker.status = text;
    g_worker.status_error = error;
    // A new status clears stopped, so mods_cli reports a stop only when set_stopped came last.
    g_worker.stopped = false;
}

void set_stopped(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_worker.mutex);
    g_worker.status = text;
    g_worker.status_error = true;
    g_worker.stopped = true;
}

}  // namespace launcher::mods
