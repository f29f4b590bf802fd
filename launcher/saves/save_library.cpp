#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "kiln/achievements.h"
#include "kiln/errors.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/names.h"
#include "kiln/save_data.h"
#include "kiln/small_file.h"
#include "kiln/visible_text.h"
#include "folder_watch.h"
#include "paths.h"
#include "process.h"
#include "save_names.h"
#include "save_text.h"
#include "saves.h"
#include "settings_store.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

std::vector<SaveInfo> g_saves;
std::string g_listing;
double g_listing_time = -10.0;
std::string g_status;
bool g_status_error = false;
std::set<std::string> g_refused;  // "name\ttarget" of renames that failed and were logged
// What each save's file was when it was last read: a rescan reads again only a save whose
// name, size or time is new, so a changed listing of a thousand saves costs one read.
struct Known {
    uintmax_t size = 0;
    fs::file_time_type time{};
    SaveInfo info;
};
std::map<std::string, Known> g_known;
// The folder is listed only when the system says something in it changed, and at the latest
// every 30 s, so that a change no watch sees (on a network folder, say) shows late, not never.
FolderWatch g_watch;
double g_full_listing_time = 0.0;
constexpr double kListAnywayEvery = 30.0;

std::string saves_folder() { return paths().base + "saves/"; }

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Fullwidth ASCII and the ideographic space become plain ASCII; trailing spaces go.
std::string team_name_utf8(const std::array<char, 24>& raw) {
    size_t n = 0;
    while (n < raw.size() && raw[n] != 0) ++n;
    std::u16string wide = sjis_to_utf16(std::string(raw.data(), n));
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xFF01 && c <= 0xFF5E) {
            c -= 0xFEE0;
        } else if (c == 0x3000) {
            c = ' ';
        }
        append_utf8(out, c);
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

void read_save(const fs::path& path, SaveInfo& info) {
    FILE* f = kiln::open_file(path, "rb");
    if (!f) return;
    std::vector<uint8_t> data(65536, 0);
    size_t got = std::fread(data.data(), 1, data.size(), f);
    std::fclose(f);
    kiln::SaveSummary s = kiln::read_save_data(data.data(), got);
    info.is_save = s.is_save;
    info.empty = s.empty;
    info.blank = s.blank;
    info.unknown_format = s.unknown_format;
    if (!s.is_save || s.empty) return;
    info.play_frames = s.play_frames;
    info.chapter = s.chapter;
    info.level = s.level;
    info.members = s.members;
    info.team_name = team_name_utf8(s.team_name);
    info.team = s.team;
    auto value = [&](uint16_t id) {
        auto it = s.roster_value.find(id);
        return it == s.roster_value.end() ? 0 : it->second;
    };
    std::stable_sort(info.team.begin(), info.team.end(), [&](uint16_t a, uint16_t b) { return value(a) < value(b); });
}

void sort_saves() {
    std::stable_sort(g_saves.begin(), g_saves.end(), [](const SaveInfo& a, const SaveInfo& b) {
        if (a.blank != b.blank) return a.blank;
        return a.name < b.name;
    });
}

std::string format_date(fs::file_time_type when) {
    auto sys = std::chrono::file_clock::to_sys(when);
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
    const std::tm* local = std::localtime(&t);
    if (!local) return "";
    char text[64];
    size_t n = std::strftime(text, sizeof text, kiln::tr("%Y-%m-%d %H:%M", "%d/%m/%Y %H:%M"), local);
    return std::string(text, n);
}

std::string lower_ascii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

std::string lower_extension(const fs::path& p) { return lower_ascii(kiln::utf8_string(p.extension())); }

// Whether another file than from already holds the name to.
bool taken_by_another(const fs::path& from, const fs::path& to) {
    std::error_code probe;
    return fs::exists(fs::symlink_status(to, probe)) && !fs::equivalent(from, to, probe);
}

// The canonical name a save should carry, or "" when its own is fine.
std::string rename_target(const std::string& name) {
    std::string stem = kiln::utf8_string(kiln::fs_path(name).stem());
    if (canonical_stem(stem)) return "";
    std::string lowered = lower_ascii(stem);
    if (canonical_stem(lowered)) {
        // On a case-sensitive file system the lower-cased name may belong to another save (or
        // its state file to another): then the next free number of the same base.
        if (name_free(lowered + ".sav", name)) return lowered + ".sav";
        return free_name(lowered.substr(0, lowered.rfind('-')));
    }
    std::string base = file_name_for(stem);
    return free_name(base.empty() ? "save" : base);
}

// A rename that never replaces another file. Where the system sees both names as one entry
// (letter case on Windows) it goes through a free temporary name, since a direct rename may
// leave the old spelling.
bool rename_no_replace(const fs::path& from, const fs::path& to, std::error_code& ec) {
    ec.clear();
    if (taken_by_another(from, to)) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    const std::string from_name = kiln::utf8_string(from.filename()), to_name = kiln::utf8_string(to.filename());
    if (from_name == to_name || !kiln::same_entry_name(from_name, to_name)) {
        kiln::rename_path(from, to, ec);
        return !ec;
    }
    fs::path step = from.parent_path() / kiln::fs_path("." + to_name + ".renaming");
    if (taken_by_another(from, step)) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
    kiln::rename_path(from, step, ec);
    if (ec) return false;
    kiln::rename_path(step, to, ec);
    if (ec) {
        std::error_code ignored;
        kiln::rename_path(step, from, ignored);
        return false;
    }
    return true;
}

void rename_pass() {
    bool tried = false;
    bool renamed = false;
    const std::string folder = saves_folder();
    for (SaveInfo& save : g_saves) {
        std::string target = rename_target(save.name);
        if (target.empty()) continue;
        if (!tried && game_process_running()) {
            g_listing.clear();  // the game writes saves while it runs: try again at the next scan
            return;
        }
        tried = true;
        std::error_code ec;
        if (!rename_no_replace(kiln::fs_path(folder + save.name), kiln::fs_path(folder + target), ec)) {
            // Tried again at the next changed listing, but said only once.
            if (g_refused.insert(save.name + "\t" + target).second)
                kiln::log_printf("[launcher] cannot rename the save %s to %s: %s\n", kiln::visible_name(save.name).c_str(),
                                 target.c_str(), kiln::error_text(ec).c_str());
            continue;
        }
        renamed = true;
        kiln::log_printf("[launcher] renamed the save %s to %s\n", kiln::visible_name(save.name).c_str(), target.c_str());
        std::string old_state = kiln::Achievements::state_path(folder + save.name);
        std::string new_state = kiln::Achievements::state_path(folder + target);
        // a state file whose name is too long for the system cannot be there
        std::error_code sec;
        bool has_state = fs::exists(kiln::fs_path(old_state), sec);
        if (sec == std::errc::filename_too_long) sec.clear();
        if (!sec && has_state) rename_no_replace(kiln::fs_path(old_state), kiln::fs_path(new_state), sec);
        if (sec)
            kiln::log_printf("[launcher] cannot rename %s: %s\n", kiln::visible_name(old_state).c_str(),
                             kiln::error_text(sec).c_str());
        if (same_file(save.name, current_save())) settings_set("game", "save", target);
        save.name = target;
    }
    if (tried) sort_saves();
    // A pass that only failed leaves the folder as it was: re-reading it at once would only
    // repeat the failure every scan.
    if (renamed) g_listing.clear();
}

void set_status(std::string text, bool error) {
    g_status = std::move(text);
    g_status_error = error;
}

}  // namespace

std::string current_save() {
    std::string name = settings().get("game", "save");
    return name.empty() ? "tkvp.sav" : name;
}

void saves_update() {
    double now = ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
    if (now - g_listing_time <= 1.5) return;
    g_listing_time = now;
    const bool changed = folder_changed(g_watch, saves_folder());
    const bool due = now < g_full_listing_time || now - g_full_listing_time > kListAnywayEvery;
    if (!changed && !due && !g_listing.empty()) return;
    g_full_listing_time = now;

    struct Entry {
        fs::path path;
        std::string name;
        uintmax_t size;
        fs::file_time_type time;
    };
    std::vector<Entry> kept;
    // Never "": that value forces a re-read, and an emptied folder must still replace the list.
    std::string listing = "saves\n";
    std::error_code ec;
    for (fs::directory_iterator it(kiln::fs_path(saves_folder()), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fe;
        if (!it->is_regular_file(fe) || fe) continue;
        std::string name = kiln::utf8_string(it->path().filename());
        if (name.empty() || name[0] == '.' || lower_extension(it->path()) != ".sav") continue;
        uintmax_t size = it->file_size(fe);
        if (fe) size = 0;
        fs::file_time_type time = it->last_write_time(fe);
        bool has_time = !fe;
        listing += name + "\t" + std::to_string(size) + "\t" +
                   std::to_string(has_time ? time.time_since_epoch().count() : 0) + "\n";
        kept.push_back({it->path(), name, size, has_time ? time : fs::file_time_type::min()});
    }
    if (listing == g_listing) return;
    g_listing = listing;
    g_saves.clear();
    std::map<std::string, Known> known;
    for (const Entry& e : kept) {
        auto was = g_known.find(e.name);
        if (was != g_known.end() && was->second.size == e.size && was->second.time == e.time &&
            e.time != fs::file_time_type::min()) {
            known.insert(g_known.extract(was));
        } else {
            Known now{e.size, e.time, SaveInfo{}};
            now.info.name = e.name;
            if (e.time != fs::file_time_type::min()) now.info.date = format_date(e.time);
            read_save(e.path, now.info);
            known.emplace(e.name, std::move(now));
        }
        g_saves.push_back(known.at(e.name).info);
    }
    g_known = std::move(known);
    sort_saves();
    rename_pass();
}

bool saves_loadable() {
    return std::any_of(g_saves.begin(), g_saves.end(), [](const SaveInfo& s) { return s.is_save && !s.empty && !s.blank; });
}

void saves_drop(const std::string& path) {
    const std::string folder = saves_folder();
    std::error_code ec;
    fs::create_directories(kiln::fs_path(folder), ec);

    fs::path source = kiln::fs_path(path);
    std::string file = kiln::utf8_string(source.filename());
    // reading a pipe or a device could wait for ever
    if (kiln::special_file(path)) return set_status(kiln::not_a_file_error(file), true);
    std::error_code eq;
    fs::path parent = fs::absolute(source, eq).parent_path();
    // the folder without its closing separator: mingw's equivalent() tells "d" and "d/" apart
    if (!eq && fs::equivalent(parent, kiln::fs_path(folder).parent_path(), eq) && !eq) {
        set_status(file + kiln::tr(" is already in the saves folder.", " já está na pasta saves."), false);
        return;
    }

    SaveInfo info;
    read_save(source, info);
    if (!info.is_save) {
        set_status(file + kiln::tr(" does not look like a save of this game.", " não parece um save deste jogo."), true);
        return;
    }
    std::string base = file_name_for(kiln::utf8_string(source.stem()));
    std::string target = free_name(base.empty() ? "save" : base);
    std::error_code cec;
    fs::copy_file(source, kiln::fs_path(folder + target), fs::copy_options::none, cec);
    if (cec) {
        // A copy cut short must not stay behind as a truncated save; an existing file is not ours.
        std::error_code rec;
        if (cec != std::errc::file_exists) fs::remove(kiln::fs_path(folder + target), rec);
        set_status(kiln::tr("Could not copy ", "Não foi possível copiar ") + path +
                       kiln::tr(" to the saves folder: ", " para a pasta saves: ") + kiln::error_text(cec),
                   true);
        return;
    }
    kiln::log_printf("[launcher] copied the save %s to %s\n", kiln::visible_name(path).c_str(), target.c_str());
    bool holds_game = info.is_save && !info.blank && !info.empty;
    set_status(kiln::tr("Imported as ", "Importado como ") + target +
                   (holds_game ? std::string(".")
                               : kiln::tr(", but no game was saved in it yet.", ", mas ainda não há jogo salvo nele.")),
               false);
    g_listing_time = -10.0;
    g_listing.clear();  // read at once, whatever the watch has seen by then
}

const std::vector<SaveInfo>& saves_list() { return g_saves; }

const std::string& saves_status(bool* is_error) {
    if (is_error) *is_error = g_status_error;
    return g_status;
}

void saves_clear_status() { set_status("", false); }

}  // namespace launcher
