#include "kiln/log.h"

#include <SDL3/SDL_filesystem.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <system_error>

#include "kiln/files.h"
#include "kiln/visible_text.h"
#include "platform.h"

namespace kiln {
namespace {

constexpr const char* kLooseLogs[] = {"tkvp.log",           "tkvp.old.log",        "tkvp-replay.txt", "tkvp-replay.sav",
                                      "tkvp-replay.old.txt", "tkvp-replay.old.sav", "launcher.log"};

std::string g_name = "launcher";
std::string g_file_name;  // the open log below the installation folder, "logs/launcher.log"
std::string g_file_path;  // and its whole path

// Beside a running launcher, which holds its own log, another one takes the next name:
// launcher.log, launcher-2.log, launcher-3.log and so on, whichever no running one holds. The
// one taken moves its previous run's log aside as <name>.old.log; a held log is never moved,
// truncated or removed.
constexpr int kLogNames = 64;

FILE* open_log() {
    const char* sdl_base = SDL_GetBasePath();
    std::string base = sdl_base ? sdl_base : "";
    std::filesystem::path dir = logs_dir(base);
    for (int n = 1; n <= kLogNames; ++n) {
        const std::string name = n == 1 ? g_name : g_name + "-" + std::to_string(n);
        const std::filesystem::path log = dir / (name + ".log");
        const intptr_t claim = platform::claim_file(log);
        if (claim == platform::kHeld) continue;
        if (claim == platform::kNotAFile) {
            // A pipe or a device there is not written to: it could block every start.
            const std::string note = "[log] logs/" + name + ".log is not a regular file: this run keeps no log\n";
            platform::write_text(stderr, note.data(), note.size());
            return nullptr;
        }
        std::error_code ec;
        std::filesystem::remove(dir / (name + ".old.log"), ec);
        if (claim != platform::kNoFile) std::filesystem::rename(log, dir / (name + ".old.log"), ec);
        platform::drop_claim(claim);
        // only a new file: one that came meanwhile is another launcher's
        if (FILE* file = platform::create_held_text(log)) {
            g_file_name = "logs/" + name + ".log";
            g_file_path = utf8_string(log);
            return file;
        }
    }
    return nullptr;
}

}  // namespace

std::filesystem::path logs_dir(const std::string& base) {
    static bool moved = false;
    std::filesystem::path dir = (base.empty() ? fs_path(".") : fs_path(base)) / "logs";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!moved) {
        moved = true;
        std::filesystem::path home = dir.parent_path();
        for (const char* name : kLooseLogs) {
            std::filesystem::path source = home / name;
            auto status = std::filesystem::symlink_status(source, ec);
            if (ec || !std::filesystem::exists(status)) continue;
            std::filesystem::remove(dir / name, ec);
            std::filesystem::rename(source, dir / name, ec);
        }
    }
    return dir;
}

void log_set_name(const std::string& name) { g_name = name; }

namespace {

std::mutex g_mutex;

FILE* log_file() {
    static FILE* file = open_log();  // thread-safe one-time opening; null means standard error only
    return file;
}

void write_both(std::string_view brief, std::string_view full) {
    // Control characters a name brought along are shown, not sent to the terminal or the file;
    // nothing is copied when there are none.
    std::string shown_brief, shown_full;
    if (has_hidden_controls(brief)) brief = shown_brief = visible_message(brief);
    if (has_hidden_controls(full)) full = shown_full = visible_message(full);
    FILE* file = log_file();
    std::lock_guard<std::mutex> lock(g_mutex);
    platform::write_text(stderr, brief.data(), brief.size());
    if (file) {
        std::fwrite(full.data(), 1, full.size(), file);
        std::fflush(file);
    }
}

}  // namespace

std::string log_file_name() {
    log_file();
    return g_file_name.empty() ? "logs/" + g_name + ".log" : g_file_name;
}

std::string log_file_path() {
    log_file();
    return g_file_path;
}

void log_printf(const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return;
    if (size_t(n) < sizeof buffer) {
        write_both({buffer, size_t(n)}, {buffer, size_t(n)});
        return;
    }
    // A long text (a tool's whole output) is written whole: cut short, it would lose its line
    // end and the next line would run on after it.
    std::string whole(size_t(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(whole.data(), whole.size(), format, args);
    va_end(args);
    whole.resize(size_t(n));
    write_both(whole, whole);
}

void log_brief(const std::string& brief, const std::string& full) {
    write_both(brief, full);
}

std::string without_final_breaks(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    return text.substr(0, end);
}

std::string first_paragraph(const std::string& text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        const size_t first = line.find_first_not_of(" \t\r"), last = line.find_last_not_of(" \t\r");
        if (first == std::string::npos) {
            if (!out.empty()) break;  // the blank line after the first paragraph
        } else {
            out += (out.empty() ? "" : " ") + line.substr(first, last - first + 1);
        }
        pos = end + 1;
    }
    return out;
}

}  // namespace kiln
