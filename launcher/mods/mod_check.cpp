// The game's own check of the mods: "tkvp.exe --check-mods" prints one tab-separated line per
// finding, and the launcher only reads what those lines say.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "kiln/files.h"
#include "kiln/log.h"
#include "mods_page_state.h"
#include "paths.h"
#include "process.h"

namespace launcher::mods {

namespace {

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    if (line.empty()) return fields;
    size_t pos = 0;
    while (true) {
        size_t tab = line.find('\t', pos);
        if (tab == std::string_view::npos) {
            // a tab that ends the line opens no field
            if (pos < line.size()) fields.push_back(line.substr(pos));
            break;
        }
        fields.push_back(line.substr(pos, tab - pos));
        pos = tab + 1;
    }
    return fields;
}

// Leading decimal digits, saturating at the largest 32-bit value.
uint64_t count_of(std::string_view field) {
    uint64_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') break;
        value = value * 10 + uint64_t(c - '0');
        if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return value;
}

}  // namespace

std::map<std::string, ModEntry> parse_check_report(const std::string& text) {
    std::map<std::string, ModEntry> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::vector<std::string_view> f = fields_of(line);
        if (f.size() < 3) continue;
        const bool mod = f[0] == "mod", warning = f[0] == "warning", error = f[0] == "error";
        if (!(mod && f.size() >= 7) && !warning && !error) continue;
        ModEntry& entry = out[std::string(f[1])];
        entry.file = std::string(f[1]);
        if (mod) {
            entry.checked = true;
            entry.files = count_of(f[3]);
            entry.overlays = count_of(f[4]);
        } else {
            (warning ? entry.warnings : entry.errors).emplace_back(f[2]);
        }
    }
    return out;
}

int g_check_limit_ms = 60000;

void run_check() {
    const std::string game = paths().game();
    std::error_code ec;
    if (!std::filesystem::exists(kiln::fs_path(game), ec)) return;
    std::string output;
    // Its exit code says nothing here, but a game that hangs must not hold the worker forever.
    const bool stopped = run_process_limited({game, "--check-mods"}, output, paths().base, g_check_limit_ms) == kTimedOut;
    std::map<std::string, ModEntry> checks;
    if (stopped)
        kiln::log_printf("[mods] the game's mod check did not end within %d s and was stopped\n", g_check_limit_ms / 1000);
    else
        checks = parse_check_report(output);
    std::lock_guard<std::mutex> lock(g_worker.mutex);
    g_worker.checks = std::move(checks);
    g_worker.checks_ready = true;
    g_worker.check_stopped = stopped;
}

}  // namespace launcher::mods
