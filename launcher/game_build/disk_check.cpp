/*
 * Decides when a failure is a full disk and words it. room_for checks the free space before a step
 * and records the need in job.space_needed. explain_full_disk, after a failed step, compares the
 * free space with that recorded need and scans the error, the disk_full flag and the job's log for
 * a full-disk sign. Both paths end in full, which logs, sets job.error, marks disk_full_told and
 * removes the half-made build.
 */
#include "disk_check.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "disk_space.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/links.h"
#include "kiln/log.h"
#include "paths.h"
#include "readiness.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

std::string installation_folder() { return kiln::shown_path(paths().base); }

// known is false when the free space could not be read; the log then shows "?" for it.
void full(Job& job, bool known, uint64_t free) {
    const std::string folder = installation_folder();
    kiln::log_printf("[prepare] the disk of %s is full: %s free, about %s needed\n", folder.c_str(),
                     known ? format_bytes(free).c_str() : "?", format_bytes(job.space_needed).c_str());
    job.error = disk_full_text(folder, known, free, job.space_needed);
    job.disk_full_told = true;
    remove_partial_build();
}

}  // namespace

// A plain, case-sensitive substring search for the messages tools and the system give for a full
// disk.
bool says_disk_full(const std::string& text) {
    for (const char* sign : {"No space left on device", "not enough space on the disk", "ENOSPC", "ERROR_DISK_FULL"})
        if (text.find(sign) != std::string::npos) return true;
    return false;
}

std::string disk_full_text(const std::string& folder, bool known, uint64_t free, uint64_t need) {
    std::string text = kiln::tr("The disk is full: the folder ", "O disco está cheio: a pasta ") + folder;
    if (known) text += kiln::tr(" has ", " tem ") + format_bytes(free) + kiln::tr(" free", " livres");
    else text += kiln::tr(" has no room left", " não tem mais espaço");
    if (need > 0)
        text += kiln::tr(", and preparing the game needs about ", ", e preparar o jogo precisa de cerca de ") +
                format_bytes(need);
    return text + kiln::tr(". Free some space there (or move the installation to a disk with more room) and try again.",
                           ". Libere espaço nele (ou mova a instalação para um disco com mais espaço) e tente de novo.");
}

bool room_for(Job& job, uint64_t need) {
    job.space_needed = need;
    uint64_t free = 0;
    // A zero need, or free space the system cannot report, lets the step go on; only a known
    // shortfall refuses it. For example, a need of 100 MiB with 80 MiB free fails.
    if (need == 0 || !free_disk_space(paths().base, free) || free >= need) return true;
    full(job, true, free);
    return false;
}

bool explain_full_disk(Job& job) {
    // Once full has run, later calls return true without repeating the message or the removal.
    if (job.disk_full_told) return true;
    bool said = job.disk_full || says_disk_full(job.error);
    {
        std::lock_guard<std::mutex> lock(job.mutex);
        for (const std::string& entry : job.log) said = said || says_disk_full(entry);
    }
    uint64_t free = 0;
    const bool known = free_disk_space(paths().base, free);
    // Without a full-disk sign, the disk counts as full only when its free space is known and is
    // below the need recorded last.
    if (!said && !(known && free < job.space_needed)) return false;
    full(job, known, free);
    return true;
}

void remove_partial_build() {
    std::error_code ec;
    kiln::remove_tree(kiln::fs_path(paths().base + "cache/" + "build/"), ec);
    fs::remove(kiln::fs_path(paths().game() + ".tmp"), ec);
}

}  // namespace launcher
