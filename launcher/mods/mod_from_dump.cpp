// A mod made from a whole modified dump: every changed cartridge file and ARM9 overlay, compared
// with the prepared tkvp.pak, written into a new folder of mods/.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "kiln/links.h"
#include "kiln/config.h"
#include "kiln/errors.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/mod_package.h"
#include "kiln/nitro.h"
#include "kiln/rom.h"
#include "kiln/small_file.h"
#include "kiln/visible_text.h"
#include "file_copy.h"
#include "mod_copy.h"
#include "mod_library.h"
#include "mod_library_replace.h"
#include "mods_lock.h"
#include "paths.h"

namespace launcher::mods {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSkippedOverlay = 129;
constexpr uint32_t kChunk = 64 * 1024;

void fail(const std::string& text) { set_status(text, true); }

// Compares two cartridge ranges of equal length a chunk at a time, so a large range costs no
// more memory than one chunk. A stop request ends it early, as a difference.
bool same_range(const kiln::RomImage& a, uint32_t at_a, const kiln::RomImage& b, uint32_t at_b, uint32_t length) {
    std::vector<uint8_t> x(std::min(length, kChunk)), y(x.size());
    for (uint64_t done = 0; done < length;) {
        uint32_t n = uint32_t(std::min<uint64_t>(kChunk, length - done));
        a.read(uint32_t(at_a + done), x.data(), n);
        b.read(uint32_t(at_b + done), y.data(), n);
        if (std::memcmp(x.data(), y.data(), n) != 0 || stop_requested()) return false;
        done += n;
    }
    return true;
}

std::string file_count(unsigned n) { return kiln::counted(n, "file", "files", "arquivo", "arquivos"); }
std::string overlay_count(unsigned n) { return kiln::counted(n, "overlay", "overlays", "overlay", "overlays"); }

std::string stopped_text() {
    return kiln::tr("the mod was not created and its partial folder was removed",
                    "o mod não foi criado e a pasta parcial foi apagada");
}

// Nothing of a mod that was made in part may stay behind.
void stopped(const fs::path& work) {
    std::error_code ignored;
    kiln::remove_tree(work, ignored);
    set_stopped(stopped_text());
}

// A range of the cartridge, read as it is written.
launcher::PieceSource range_source(const kiln::RomImage& rom, uint32_t start, uint32_t length) {
    return [&rom, start, length, done = uint64_t(0)](char* piece, size_t size, std::error_code&) mutable {
        const uint32_t n = uint32_t(std::min<uint64_t>(size, length - done));
        rom.read(uint32_t(start + done), piece, n);
        done += n;
        return size_t(n);
    };
}

launcher::PieceSource bytes_source(const std::vector<uint8_t>& bytes) {
    return [&bytes, done = size_t(0)](char* piece, size_t size, std::error_code&) mutable {
        const size_t n = std::min(size, bytes.size() - done);
        if (n > 0) std::memcpy(piece, bytes.data() + done, n);
        done += n;
        return n;
    };
}

// Writes a file of the mod a piece at a time, so a stop request ends even a file of gigabytes
// at once (ec is then std::errc::operation_canceled).
void write_piecewise(const fs::path& file, const launcher::PieceSource& source, std::error_code& ec) {
    fs::create_directories(file.parent_path(), ec);
    if (!ec) launcher::write_in_pieces(file, source, stop_requested, {}, ec);
}

std::string overlay_name(uint32_t id) {
    char name[32];
    std::snprintf(name, sizeof name, "ov%03u.bin", id);
    return name;
}

}  // namespace

void mod_from_dump(const std::string& path) {
    fs::path dump = kiln::fs_path(path);
    std::string stem = kiln::utf8_string(dump.stem());
    set_status(kiln::tr("Comparing ", "Comparando ") + stem + kiln::tr(" with the original game...", " com o jogo original..."),
               false);

    if (kiln::special_file(path)) return fail(kiln::not_a_file_error(path));
    kiln::RomImage ref, mod;
    if (!ref.open(paths().base + "tkvp.pak")) {
        std::error_code there;
        if (fs::exists(kiln::fs_path(paths().base + "tkvp.pak"), there))
            return fail(kiln::tr("tkvp.pak is damaged: drop the dump on the launcher's window again to make it anew.",
                                 "O tkvp.pak está danificado: arraste o dump para a janela do launcher de novo para "
                                 "refazê-lo."));
        return fail(kiln::tr("tkvp.pak is missing: prepare the game first (home screen).",
                             "Falta o tkvp.pak: prepare o jogo antes (tela inicial)."));
    }
    if (!mod.open(path) || mod.is_pak)
        return fail(kiln::tr("Could not read ", "Não foi possível ler ") + path + ".");
    if (ref.read32(0x0C) != mod.read32(0x0C))
        return fail(kiln::tr("That dump is of another game (the code is not TKVP).",
                             "Esse dump é de outro jogo (o código não é TKVP)."));
    uint32_t arm9_size = ref.read32(0x2C);
    const bool same_arm9 = mod.read32(0x2C) == arm9_size && same_range(ref, ref.read32(0x20), mod, mod.read32(0x20), arm9_size);
    // a stop cuts the comparison short: that is no difference of the code
    if (stop_requested()) return set_stopped(stopped_text());
    if (!same_arm9)
        return fail(kiln::tr("That dump's main code (ARM9) differs from the original; mods can only change data.",
                             "O código principal (ARM9) desse dump é diferente do original; mods só podem mudar dados."));

    const std::string folder = folder_name(stem);
    const fs::path dir = kiln::fs_path(mods_dir());
    const fs::path work = dir / ".criando";
    // another run's folder is never ours to fill or to rename
    ModsLock lock;
    if (std::string refused = take_mods_lock(lock); !refused.empty()) return fail(refused);
    std::error_code ec;
    // Whatever fails, nothing made in part stays behind.
    auto write_failed = [&](const std::error_code& why) {
        if (why == std::errc::operation_canceled) return stopped(work);
        std::error_code ignored;
        kiln::remove_tree(work, ignored);
        fail(kiln::tr("Could not write to the mods/ folder: ", "Não foi possível gravar na pasta mods/: ") +
             kiln::error_text(why));
    };
    unsigned files = 0, overlays = 0;

    std::map<std::string, const kiln::NitroFile*> originals;
    std::vector<kiln::NitroFile> ref_files = kiln::nitro_files(ref);
    for (const kiln::NitroFile& file : ref_files) originals.emplace(file.path, &file);
    for (const kiln::NitroFile& file : kiln::nitro_files(mod)) {
        if (stop_requested()) return stopped(work);
        auto found = originals.find(file.path);
        if (found == originals.end() || file.start > file.end) continue;
        // A damaged dump's names could climb out of the mod folder, and its ranges could claim
        // more than the whole cartridge: neither is a file of the game.
        if (!kiln::member_name_safe(file.path) || file.end - file.start > mod.rom_size) continue;
        const kiln::NitroFile& original = *found->second;
        uint32_t length = file.end - file.start;
        if (original.start <= original.end && original.end - original.start == length &&
            same_range(ref, original.start, mod, file.start, length))
            continue;
        write_piecewise(work / "files" / kiln::fs_path(file.path), range_source(mod, file.start, length), ec);
        if (ec) return write_failed(ec);
        ++files;
    }

    std::vector<kiln::NitroOverlay> ref_overlays = kiln::nitro_overlays(ref);
    std::vector<kiln::NitroOverlay> mod_overlays = kiln::nitro_overlays(mod);
    for (size_t i = 0; i < ref_overlays.size() && i < mod_overlays.size(); ++i) {
        if (stop_requested()) return stopped(work);
        if (ref_overlays[i].id == kSkippedOverlay) continue;
        std::vector<uint8_t> original = kiln::nitro_overlay_image(ref, ref_overlays[i]);
        std::vector<uint8_t> changed = kiln::nitro_overlay_image(mod, mod_overlays[i]);
        if (original.empty() || changed.empty() || original == changed) continue;
        if (changed.size() < original.size()) changed.insert(changed.end(), original.begin() + changed.size(), original.end());
        write_piecewise(work / "overlays" / overlay_name(ref_overlays[i].id), bytes_source(changed), ec);
        if (ec) return write_failed(ec);
        ++overlays;
    }

    if (files == 0 && overlays == 0) {
        kiln::remove_tree(work, ec);
        return fail(kiln::tr("That dump does not change any of the game's files.", "Esse dump não muda nenhum arquivo do jogo."));
    }

    std::string ini = kiln::tr("; Made by the launcher from ", "; Feito pelo launcher a partir de ") +
                      kiln::visible_name(kiln::one_line(kiln::utf8_string(dump.filename()))) + ".\n[mod]\nname = " + folder +
                      "\nversion = 1.0\nauthor =\ndescription = " + file_count(files) + kiln::tr(" and ", " e ") +
                      overlay_count(overlays) + kiln::tr(" of the modified dump", " do dump modificado") +
                      "\ngame = TKVP\n";
    const std::vector<uint8_t> ini_bytes(ini.begin(), ini.end());
    write_piecewise(work / "mod.ini", bytes_source(ini_bytes), ec);
    if (ec) return write_failed(ec);

    if (!ref.intact() || !mod.intact()) {
        const std::string changed = kiln::changed_error(ref.intact() ? path : paths().base + "tkvp.pak");
        ref = kiln::RomImage();
        mod = kiln::RomImage();
        kiln::remove_tree(work, ec);
        return fail(changed);
    }
    // Windows cannot rename or remove files that are still mapped.
    ref = kiln::RomImage();
    mod = kiln::RomImage();
    if (stop_requested()) return stopped(work);
    replace_entry(work, dir / kiln::fs_path(folder), dir / ".criando-old", ec);
    if (ec) {
        std::error_code ignored;
        kiln::remove_tree(work, ignored);
        return fail(kiln::tr("Could not create the mod's folder: ", "Não foi possível criar a pasta do mod: ") + kiln::error_text(ec));
    }
    set_status(kiln::tr("Mod created: ", "Mod criado: ") + folder + " (" + file_count(files) + ", " +
                   overlay_count(overlays) + kiln::tr("). Turn it on in the list.", "). Ligue-o na lista."),
               false);
}

}  // namespace launcher::mods
