// Packing the player's dump and extracting its ARM9 code into cache/modules/.
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "cartridge_copy.h"
#include "disk_check.h"
#include "job.h"
#include "kiln/links.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/dump.h"
#include "paths.h"
#include "process.h"
#include "readiness.h"
#include "text_files.h"

namespace launcher {

bool import_dump(Job& job, const std::string& dump) {
    namespace fs = std::filesystem;
    const std::string base = paths().base;
    // The fraction 0 to 1 for this step comes from pak_create's progress callback.
    job.set_step(kiln::tr("Checking the dump and creating tkvp.pak", "Conferindo o dump e criando o tkvp.pak"), 0);
    std::error_code size_ec;
    const uintmax_t dump_size = fs::file_size(kiln::fs_path(dump), size_ec);
    // tkvp.pak through its temporary file, the extraction's copy of the cartridge, the extracted code
    if (!size_ec && !room_for(job, 2 * uint64_t(dump_size) + (uint64_t(16) << 20))) return false;
    std::string message;
    if (!kiln::pak_create(dump, base + "tkvp.pak", message, [&job](double f) { job.set_progress(f); })) {
        job.error = message;
        return false;
    }

    job.set_step(kiln::tr("Extracting the game's code", "Extraindo o código do jogo"), -1);
    const std::string extract = base + "cache/" + "extract";
    std::error_code ec;
    // A folder left by an earlier extraction is emptied first, so only this run's output is moved
    // into modules.
    kiln::remove_tree(kiln::fs_path(extract), ec);
    // The code comes from the accepted bytes: the package's, not whatever the dump's name holds now.
    const std::string rom = base + "cache/" + "extract.nds";
    fs::create_directories(kiln::fs_path(base + "cache"), ec);
    // write_cartridge_copy returns false both when the package cannot be read and when the copy
    // cannot be written; both are reported as a failure to write in cache/.
    if (!write_cartridge_copy(base + "tkvp.pak", rom)) {
        job.error = kiln::tr("Could not write to ", "Não foi possível gravar em ") + kiln::shown_path(base + "cache/") + ".";
        return false;
    }
    std::string output;
    int code = run_process({base + "sdk/" + "bin/dsd" + ".exe", "rom", "extract", "--rom", rom, "--output-path", extract},
                           output, "");
    // The cartridge copy is removed whatever dsd's result, since it is only the extraction's
    // input.
    kiln::remove_tree(kiln::fs_path(rom), ec);
    if (code == kStopped) {  // the launcher is ending: what it extracted so far goes
        kiln::remove_tree(kiln::fs_path(extract), ec);
        return false;
    }
    if (code != 0) {
        job.add_log(output);
        job.error = std::string(kiln::tr("The code extraction (dsd) failed. ", "A extração do código (dsd) falhou. ")) +
                    see_log();
        kiln::log_printf("[prepare] dsd failed (%d):\n%s\n", code, kiln::without_final_breaks(output).c_str());
        return false;
    }

    const std::string modules = paths().modules();
    // The previous modules are emptied before the move. arm9 is renamed first, and arm9_overlays
    // only once arm9 has moved.
    kiln::remove_tree(kiln::fs_path(modules), ec);
    fs::create_directories(kiln::fs_path(modules), ec);
    bool moved = false;
    fs::rename(kiln::fs_path(extract + "/arm9"), kiln::fs_path(modules + "arm9"), ec);
    if (!ec) {
        fs::rename(kiln::fs_path(extract + "/arm9_overlays"), kiln::fs_path(modules + "arm9_overlays"), ec);
        moved = !ec;
    }
    kiln::remove_tree(kiln::fs_path(extract), ec);
    // The "ok" file, holding the SDK version, is written last and only after both folders moved. A
    // failed rename leaves moved false, so no "ok" file is written.
    if (!moved || !write_text(modules + "ok", sdk_version() + "\n")) {
        job.error = kiln::tr("Could not write to ", "Não foi possível gravar em ") + kiln::shown_path(modules) + ".";
        return false;
    }
    return true;
}

}  // namespace launcher
