#pragma once
// "tkvp.exe --check-mods": one tab-separated report of the enabled mods, as the launcher's Mods
// page reads it:
//   mod <TAB> file <TAB> name <TAB> files <TAB> overlays <TAB> warnings <TAB> errors
//   warning <TAB> file <TAB> text
//   error <TAB> file <TAB> text
// A mod replaces cartridge files with members files/<path>, patches them with files/<path>.bps
// (BPS) and replaces overlays with overlays/ovNNN.bin (the whole image, at least as long as the
// game's own).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "kiln/bps.h"
#include "kiln/config.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/mod_package.h"
#include "kiln/nitro.h"
#include "kiln/rom.h"
#include "kiln/visible_text.h"

namespace kiln::game {

// The names in a comma-separated list, trimmed, empty ones left out.
inline std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(pos, comma - pos);
        const size_t first = item.find_first_not_of(" \t"), last = item.find_last_not_of(" \t");
        if (first != std::string::npos) out.push_back(item.substr(first, last - first + 1));
        pos = comma + 1;
    }
    return out;
}

inline std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

struct ModReport {
    std::string name;
    unsigned files = 0, overlays = 0;
    std::vector<std::string> warnings, errors;
};

// What one mod changes and what is wrong with it. rom may be closed (no tkvp.pak): then the
// members cannot be matched against the cartridge and nothing of them is checked.
// The id of "ovNNN.bin" (three digits or more), or -1.
inline int64_t overlay_id(const std::string& name) {
    if (name.size() < 9 || name.compare(0, 2, "ov") != 0 || name.compare(name.size() - 4, 4, ".bin") != 0) return -1;
    const std::string digits = name.substr(2, name.size() - 6);
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoll(digits);
}

inline ModReport check_mod(const std::string& path, const std::string& file, const RomImage& rom,
                           const std::vector<NitroFile>& cartridge, const std::map<int64_t, uint64_t>& overlay_sizes) {
    ModReport report;
    report.name = file;
    ModPackage package;
    std::string error;
    if (!package.open(path, error)) {
        report.errors.push_back(error);
        return report;
    }
    const ModPackage::Entry* ini = package.find("mod.ini");
    std::string text;
    if (!ini) {
        report.errors.push_back(tr("It has no mod.ini.", "Falta o mod.ini."));
    } else if (!package.read_text(*ini, kModIniLimit, text, error)) {
        report.errors.push_back(std::string(tr("mod.ini cannot be read: ", "O mod.ini não pode ser lido: ")) + error);
    } else {
        Config config;
        ini_parse(text, file + "/mod.ini", config);
        if (!config.get("mod", "name").empty()) report.name = config.get("mod", "name");
    }
    const bool have_rom = rom.data != nullptr;
    for (const ModPackage::Entry& entry : package.entries) {
        const std::string name = lower(entry.name);
        if (name.rfind("files/", 0) == 0 && name.size() > 6) {
            const bool patch = name.size() > 10 && name.compare(name.size() - 4, 4, ".bps") == 0;
            const std::string target = entry.name.substr(6, entry.name.size() - 6 - (patch ? 4 : 0));
            const NitroFile* found = nullptr;
            for (const NitroFile& f : cartridge)
                if (lower(f.path) == lower(target)) found = &f;
            if (!have_rom) {
                ++report.files;
                continue;
            }
            if (!found) {
                if (patch)
                    report.errors.push_back(std::string(tr("The patch ", "O patch ")) + entry.name +
                                            tr(" is for a file the game does not have.", " é de um arquivo que o jogo não tem."));
                else
                    report.warnings.push_back(entry.name + tr(" is not a file of the game: it is not used.",
                                                              " não é um arquivo do jogo: não é usado."));
                continue;
            }
            ++report.files;  // only what the game uses counts as replaced
            if (!patch) continue;
            std::vector<uint8_t> bps, result;
            if (!package.read(entry, bps, error)) {
                report.errors.push_back(entry.name + ": " + error);
                continue;
            }
            const std::vector<uint8_t> source = rom.bytes(found->start, found->end - found->start);
            if (found->end < found->start || !bps_apply(bps, source.data(), source.size(), result, error))
                report.errors.push_back(entry.name + ": " + error);
        } else if (name.rfind("overlays/", 0) == 0 && name.size() > 9) {
            if (!have_rom) {
                ++report.overlays;
                continue;
            }
            const auto known = overlay_sizes.find(overlay_id(name.substr(9)));
            if (known == overlay_sizes.end()) {
                report.warnings.push_back(entry.name + tr(" is not an overlay of the game: it is not used.",
                                                          " não é um overlay do jogo: não é usado."));
                continue;
            }
            ++report.overlays;
            if (entry.size < known->second)
                report.errors.push_back(entry.name + tr(" is shorter than the game's overlay.",
                                                        " é menor que o overlay do jogo."));
        }
    }
    return report;
}

// A report field: a tab or a line break inside it would split the line, and the report is read
// on consoles too, so every control, bidirectional mark and byte that is no UTF-8 is shown with
// the console's escapes (the launcher matches the file name in that form as well).
inline std::string field(const std::string& text) { return visible_name(text); }

inline int check_mods(const std::string& base) {
    Config config;
    config_load(base + "tkvp.ini", config);
    set_language(config);
    RomImage rom;
    std::vector<NitroFile> cartridge;
    std::map<int64_t, uint64_t> overlay_sizes;  // id: size of its image in memory
    const bool have_rom = rom.open(base + "tkvp.pak");
    std::error_code ec;
    const bool pak_there = !have_rom && std::filesystem::exists(fs_path(base + "tkvp.pak"), ec);
    if (have_rom) {
        cartridge = nitro_files(rom);
        for (const NitroOverlay& overlay : nitro_overlays(rom)) overlay_sizes[overlay.id] = overlay.ram_size;
    }
    for (const std::string& file : split_list(config.get("mods", "enabled"))) {
        ModReport report = check_mod(base + "mods/" + file, file, rom, cartridge, overlay_sizes);
        if (!have_rom)
            report.warnings.push_back(pak_there ? tr("tkvp.pak is damaged: the files were not checked. Drop the dump "
                                                     "on the launcher's window again to make it anew.",
                                                     "O tkvp.pak está danificado: os arquivos não foram verificados. "
                                                     "Arraste o dump para a janela do launcher de novo para refazê-lo.")
                                                : tr("tkvp.pak is missing: the files were not checked.",
                                                     "Falta o tkvp.pak: os arquivos não foram verificados."));
        const std::string f = field(file);
        printf("mod\t%s\t%s\t%u\t%u\t%zu\t%zu\n", f.c_str(), field(report.name).c_str(), report.files,
               report.overlays, report.warnings.size(), report.errors.size());
        for (const std::string& w : report.warnings) printf("warning\t%s\t%s\n", f.c_str(), field(w).c_str());
        for (const std::string& e : report.errors) printf("error\t%s\t%s\n", f.c_str(), field(e).c_str());
    }
    fflush(stdout);
    return 0;
}

}  // namespace kiln::game
