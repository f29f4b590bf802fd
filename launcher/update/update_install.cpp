// Downloading a release package and its checksum list, checking the package's SHA-256, and
// moving the unpacked entries into the installation (old versions kept as ".old").
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "download.h"
#include "file_lock.h"
#include "kiln/errors.h"
#include "kiln/files.h"
#include "kiln/hash.h"
#include "kiln/language.h"
#include "kiln/links.h"
#include "kiln/log.h"
#include "kiln/names.h"
#include "paths.h"
#include "process.h"
#include "update_state.h"

namespace launcher::updates {

namespace {

namespace fs = std::filesystem;

// curl and tar take narrow arguments: they run in the installation folder and are given names
// relative to it, which are plain ASCII whatever the folder is called.
const char* const kWork = "cache/update/";

bool halted() { return g_update.stop.load() || g_update.cancel.load(); }

// Downloads url to the file that `relative` names in the installation folder.
bool download(const std::string& url, const std::string& relative, uint64_t expected, std::string& error) {
    std::vector<std::string> args = {system_tool("curl"), "-L", "--fail", "--silent", "--show-error"};
    if (std::string missing = missing_tool(args[0]); !missing.empty()) {
        kiln::log_printf("[update] the download of %s failed: %s is missing\n", url.c_str(), args[0].c_str());
        error = std::move(missing);
        return false;
    }
    for (std::string& arg : download_limit_args(expected)) args.push_back(std::move(arg));
    for (const std::string& arg : {std::string("-o"), relative, url}) args.push_back(arg);
    std::string output;
    int code = run_download(args, paths().base, relative, [expected](uint64_t size) {
        if (expected != 0) g_update.download_progress.store(double(size) / double(expected));
    }, output, [](int attempt, int attempts, const std::string& reason) {
        std::lock_guard<std::mutex> lock(g_update.mutex);
        g_update.release.message = retry_text(attempt, attempts, reason);  // the page shows it under the progress
    }, halted);
    if (code == kStopped) {
        kiln::log_printf("[update] the download of %s %s\n", url.c_str(),
                         g_update.cancel ? "was canceled" : "stopped");
        error = kiln::tr("Canceled.", "Cancelado.");
        return false;
    }
    if (code != 0) {
        kiln::log_printf("[update] the download of %s failed (curl %d): %s\n", url.c_str(), code,
                         kiln::without_final_breaks(output).c_str());
        error = kiln::first_paragraph(output);  // the reason on one line
        if (error.empty()) error = "curl " + std::to_string(code);
        return false;
    }
    return true;
}

// The digest that the checksum list gives for name, "" when it names it nowhere.
std::string listed_digest(const std::string& list_path, const std::string& name) {
    std::ifstream in(kiln::fs_path(list_path), std::ios::binary);
    std::string line, digest;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string hex, file;
        if (!(fields >> hex >> file)) continue;
        if (!file.empty() && file[0] == '*') file.erase(0, 1);
        if (file.rfind("./", 0) == 0) file.erase(0, 2);
        if (file == name) digest = hex;
    }
    return digest;
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What lives beside the launcher and belongs to the player (or to this installation's own
// history): a release never replaces it. Compared as Windows compares names: without letter
// case and without trailing dots and spaces.
bool players_own(const std::string& name) {
    static const char* const kOwned[] = {"tkvp.ini", "tkvp.pak", "tkvp.exe", "saves", "mods",
                                         "screenshots", "logs", "cache", "toolchain"};
    std::string n = lower(name);
    while (!n.empty() && (n.back() == '.' || n.back() == ' ')) n.pop_back();
    for (const char* owned : kOwned)
        if (n == owned) return true;
    return n.size() >= 4 && n.compare(n.size() - 4, 4, ".old") == 0;
}

// Why the unpacked package may not be installed, "" when it may. A link could make a move or a
// later write land outside the entry it seems to be.
std::string refusal(const fs::path& unpacked) {
    std::error_code ec;
    if (kiln::is_link(unpacked))
        return kiln::tr("The package holds a symbolic link (", "O pacote contém um link simbólico (") +
               kiln::utf8_string(unpacked.filename()) + kiln::tr("). Nothing was changed.", "). Nada foi alterado.");
    std::vector<std::string> owned;
    std::string alias, aliased;
    const fs::path base = kiln::fs_path(paths().base);
    for (fs::directory_iterator it(unpacked, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = kiln::utf8_string(it->path().filename());
        // What the name reaches in the installation, not only how it is spelt: on Windows a
        // short 8.3 name ("SCRE~0VF") is another name of an existing entry.
        std::string reached = kiln::entry_long_name(base / it->path().filename());
        if (players_own(name) || players_own(reached))
            owned.push_back(players_own(name) ? name : reached);
        else if (alias.empty() && !kiln::same_entry_name(reached, name)) {
            alias = name;
            aliased = reached;
        }
    }
    if (!owned.empty()) {
        std::sort(owned.begin(), owned.end());
        std::string list;
        for (const std::string& name : owned) list += (list.empty() ? "" : ", ") + name;
        return kiln::tr("The package would replace your own data (", "O pacote substituiria seus dados (") + list +
               kiln::tr("). Nothing was changed.", "). Nada foi alterado.");
    }
    if (!alias.empty())
        return kiln::tr("The package holds ", "O pacote contém ") + alias + kiln::tr(", another name of ", ", outro nome de ") +
               aliased + kiln::tr(". Nothing was changed.", ". Nada foi alterado.");
    for (fs::recursive_directory_iterator it(unpacked, ec), end; !ec && it != end; it.increment(ec)) {
        if (kiln::is_link(it->path()))
            return kiln::tr("The package holds a symbolic link (", "O pacote contém um link simbólico (") +
                   kiln::utf8_string(it->path().lexically_relative(unpacked)) +
                   kiln::tr("). Nothing was changed.", "). Nada foi alterado.");
    }
    if (ec) return kiln::tr("Could not read the unpacked package: ", "Não foi possível ler o pacote extraído: ") + kiln::error_text(ec);
    return "";
}

struct Moved {
    fs::path entry;   // where it was unpacked
    fs::path target;  // where it went
    fs::path old;     // the replaced version, when there was one
    bool had_old = false;
};

// Undoes the moves, last first: each new entry goes back to the unpacked folder and its old
// version back to its name.
void put_back(const std::vector<Moved>& moved) {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
        std::error_code ec;
        kiln::rename_path(it->target, it->entry, ec);
        if (ec) kiln::remove_tree(it->target, ec);
        if (!ec && it->had_old) kiln::rename_path(it->old, it->target, ec);
        if (ec)
            kiln::log_printf("[update] could not put back %s: %s\n", kiln::utf8_string(it->target).c_str(),
                             kiln::error_text(ec).c_str());
    }
}

// All or nothing: when one entry fails, the entries already moved are put back, so the
// installation never mixes two versions. In name order, so a failure is reproducible.
bool install(const fs::path& unpacked, std::string& error) {
    const bool pt = kiln::language() == kiln::Language::pt;
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(unpacked, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    std::vector<Moved> moved;
    for (const fs::path& entry : entries) {
        Moved m{entry, kiln::fs_path(paths().base) / entry.filename(), {}, false};
        m.old = m.target;
        m.old += ".old";
        std::error_code step;
        kiln::remove_tree(m.old, step);
        // A link counts as an entry too, even one that points nowhere.
        std::error_code probe;
        if (fs::exists(fs::symlink_status(m.target, probe))) {
            step.clear();
            kiln::rename_path(m.target, m.old, step);
            m.had_old = !step;
        }
        if (step) {
            error = (pt ? "não foi possível substituir " : "could not replace ") + kiln::utf8_string(m.target) +
                    ": " + kiln::error_text(step);
            put_back(moved);
            return false;
        }
        kiln::rename_path(entry, m.target, step);
        if (step) {
            std::error_code ignored;
            if (m.had_old) kiln::rename_path(m.old, m.target, ignored);
            error = (pt ? "não foi possível instalar " : "could not install ") + kiln::utf8_string(m.target);
            put_back(moved);
            return false;
        }
        moved.push_back(m);
    }
    return true;
}

// Holds the installation's lock for as long as it lives.
struct HeldLock {
    FileLock lock;
    LockResult result;
    HeldLock() : result(try_lock_file(update_lock_path(), lock)) {}
    ~HeldLock() { unlock_file(lock); }
};

// A stopped or canceled installation leaves no download behind, not even the checksum list; a
// Cancel offers the release again.
void give_up(const std::string& work) {
    std::error_code ec;
    kiln::remove_tree(kiln::fs_path(work), ec);
    if (g_update.cancel && !g_update.stop) {
        kiln::log_printf("[update] the installation was canceled\n");
        set_state(State::Available, kiln::tr("The download was canceled.", "O download foi cancelado."));
    } else {
        set_state(State::Failed, kiln::tr("The download failed: ", "O download falhou: ") +
                                     std::string(kiln::tr("Canceled.", "Cancelado.")));
    }
}

}  // namespace

std::string update_lock_path() { return paths().base + "cache/update.lock"; }

void download_and_install() {
    const bool pt = kiln::language() == kiln::Language::pt;
    std::error_code made;
    fs::create_directories(kiln::fs_path(paths().base + "cache"), made);
    const HeldLock held;
    if (held.result == LockResult::Held) {
        kiln::log_printf("[update] another launcher is updating this installation\n");
        set_state(State::Failed, kiln::tr("Another launcher is updating this installation. Try again once it has "
                                          "finished.",
                                          "Outro launcher está atualizando esta instalação. Tente de novo quando "
                                          "ele terminar."));
        return;
    }
    // only a lock of ours keeps a second launcher out: whatever else stands there lets nobody on
    if (held.result != LockResult::Taken) {
        kiln::log_printf("[update] could not take %s: %s\n", update_lock_path().c_str(), held.lock.reason.c_str());
        set_state(State::Failed, lock_trouble_text(held.result, update_lock_path(),
                                                   kiln::tr("the update lock ", "a trava da atualização "),
                                                   held.lock.reason));
        return;
    }
    const UpdateRelease release = update_snapshot();
    const std::string& version = release.version;
    const std::string& package_url = release.package_url;
    const std::string& package_name = release.package_name;
    const std::string& sums_url = release.sums_url;
    const uint64_t package_size = release.package_size;
    {
        std::lock_guard<std::mutex> lock(g_update.mutex);
        g_update.release.message.clear();  // an earlier failure's text; the tries of this one go here
    }
    const std::string work = paths().base + kWork;
    std::error_code ec;
    kiln::remove_tree(kiln::fs_path(work), ec);
    fs::create_directories(kiln::fs_path(work), ec);
    g_update.download_progress.store(0.0);

    const std::string sums = work + "sha256sums.txt";
    const std::string package = work + package_name;
    std::string error;
    if (!download(sums_url, kWork + std::string("sha256sums.txt"), 0, error) ||
        !download(package_url, kWork + package_name, package_size, error)) {
        if (halted()) {
            give_up(work);
            return;
        }
        set_state(State::Failed, (pt ? "O download falhou: " : "The download failed: ") + error);
        return;
    }

    // Nothing is unpacked, let alone installed, before the package matches the list.
    std::string expected = listed_digest(sums, package_name);
    std::string actual = kiln::sha256_file(package);
    if (expected.empty() || actual != expected) {
        kiln::log_printf("[update] %s: SHA-256 %s, expected %s\n", package_name.c_str(), actual.c_str(),
                         expected.c_str());
        set_state(State::Failed, kiln::tr("The downloaded package does not match sha256sums.txt. Nothing was changed.",
                                          "O pacote baixado não confere com o sha256sums.txt. Nada foi alterado."));
        return;
    }

    kiln::log_printf("[update] installing %s\n", package_name.c_str());
    const std::string tar = system_tool("tar");
    std::string output = missing_tool(tar);
    const int code = output.empty() ? run_process({tar, "-xf", kWork + package_name, "-C", kWork}, output,
                                                  paths().base, halted)
                                    : -1;
    if (halted()) {
        give_up(work);
        return;
    }
    const fs::path unpacked = kiln::fs_path(work + "vk3grumhorn-native");
    if (code != 0 || !fs::is_directory(unpacked, ec)) {
        set_state(State::Failed,
                  (pt ? "Não foi possível extrair o pacote: " : "Could not extract the package: ") + output);
        return;
    }
    std::string refused = refusal(unpacked);
    if (!refused.empty()) {
        kiln::log_printf("[update] refused %s: %s\n", package_name.c_str(), refused.c_str());
        set_state(State::Failed, refused);
        return;
    }
    if (halted()) {  // the last moment a Cancel is taken: the moves below are all or nothing
        give_up(work);
        return;
    }
    if (!install(unpacked, error)) {
        set_state(State::Failed, (pt ? "A instalação falhou (" : "The installation failed (") + error + ").");
        return;
    }
    kiln::remove_tree(kiln::fs_path(work), ec);
    kiln::log_printf("[update] installed %s\n", version.c_str());
    set_state(State::Installed, "");
}

}  // namespace launcher::updates
