// Downloading a release package and its checksum list, checking the package's SHA-256, and
// moving the unpacked entries into the installation (old versions kept as ".old").
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include "kiln/files.h"
#include "kiln/hash.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "paths.h"
#include "process.h"
#include "update_state.h"

namespace launcher::updates {

namespace {

namespace fs = std::filesystem;

// Runs curl on a worker thread while the calling thread checks the destination file's size every
// 200 ms and publishes size / expected as download_progress. When expected is 0, as for the
// checksum list, progress is left untouched. Example: 3 MB written of a 12 MB package gives 0.25.
// On a nonzero exit it returns false, with curl's output in error.
bool download(const std::string& url, const std::string& dest, uint64_t expected, std::string& error) {
    std::atomic<bool> finished{false};
    int code = -1;
    std::string output;
    std::thread runner([&] {
        // "--fail" makes an HTTP error a nonzero exit instead of a saved error page, "-L" follows
        // redirects, and "--retry 3" repeats transient failures.
        code = run_process({system_tool("curl"), "-L", "--fail", "--silent", "--show-error", "--retry", "3", "-o", dest,
                            url},
                           output, "");
        finished.store(true);
    });
    while (!finished.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::error_code ec;
        // Until curl creates the file, file_size reports through ec instead of throwing, and that
        // sample is skipped.
        uint64_t size = fs::file_size(kiln::fs_path(dest), ec);
        if (expected != 0 && !ec) g_update.download_progress.store(double(size) / double(expected));
    }
    runner.join();
    if (code != 0) {
        error = output;
        return false;
    }
    return true;
}

// The digest that the checksum list gives for name, "" when it names it nowhere.
std::string listed_digest(const std::string& list_path, const std::string& name) {
    // A missing or unreadable list ends the loop at once, giving "", which the caller treats as a
    // mismatch.
    std::ifstream in(kiln::fs_path(list_path), std::ios::binary);
    std::string line, digest;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string hex, file;
        // Each line is "digest name". Lines with fewer than two whitespace-separated fields are
        // skipped.
        if (!(fields >> hex >> file)) continue;
        // The "*" binary-mode marker and a leading "./" are stripped, so "ab12 *./pkg.tar"
        // compares as "pkg.tar".
        if (!file.empty() && file[0] == '*') file.erase(0, 1);
        if (file.rfind("./", 0) == 0) file.erase(0, 2);
        // When the name appears more than once, the last matching line wins.
        if (file == name) digest = hex;
    }
    return digest;
}

// Moves each top-level entry of the unpacked folder to the same name under the installation base,
// after moving any existing entry aside as name.old. Entries moved before a failure stay in place;
// only the failing entry gets its previous version renamed back.
bool install(const fs::path& unpacked, std::string& error) {
    const bool pt = kiln::language() == kiln::Language::pt;
    std::error_code ec;
    std::vector<fs::path> entries;
    // All entries are collected before any is moved, since renaming entries out of a directory
    // during iteration gives unspecified results. A listing error just ends the list.
    for (fs::directory_iterator it(unpacked, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    for (const fs::path& entry : entries) {
        fs::path target = kiln::fs_path(paths().base) / entry.filename();
        fs::path old = target;
        old += ".old";
        std::error_code step;
        fs::remove_all(old, step);
        // A link counts as an entry too, even one that points nowhere.
        std::error_code probe;
        // symlink_status does not follow links, so a dangling link still counts as present and is
        // moved aside. If nothing is there, a failure from removing the earlier .old is what the
        // check below reports.
        if (fs::exists(fs::symlink_status(target, probe))) {
            step.clear();
            fs::rename(target, old, step);
        }
        if (step) {
            error = (pt ? "não foi possível substituir " : "could not replace ") + kiln::utf8_string(target) + ": " +
                    step.message();
            return false;
        }
        // The work folder lies under the same base, so this is a rename, not a copy.
        fs::rename(entry, target, step);
        if (step) {
            std::error_code ignored;
            // The rename-back's own failure is ignored because an error is already being returned.
            fs::rename(old, target, ignored);
            error = (pt ? "não foi possível instalar " : "could not install ") + kiln::utf8_string(target);
            return false;
        }
    }
    return true;
}

}  // namespace

// Every failing step sets Failed and returns, so a step runs only after all earlier ones
// succeeded.
void download_and_install() {
    const bool pt = kiln::language() == kiln::Language::pt;
    std::string version, package_url, package_name, sums_url;
    uint64_t package_size = 0;
    {
        // The release fields are copied under the mutex, so the long work below uses a fixed
        // snapshot without holding the lock.
        std::lock_guard<std::mutex> lock(g_update.mutex);
        version = g_update.version;
        package_url = g_update.package_url;
        package_name = g_update.package_name;
        sums_url = g_update.sums_url;
        package_size = g_update.package_size;
    }
    const std::string work = paths().base + "cache/" + "update/";
    std::error_code ec;
    // The work folder is cleared first, so leftovers of an earlier attempt cannot be taken for
    // this download. Errors here are ignored and surface in the later steps.
    fs::remove_all(kiln::fs_path(work), ec);
    fs::create_directories(kiln::fs_path(work), ec);
    g_update.download_progress.store(0.0);

    const std::string sums = work + "sha256sums.txt";
    const std::string package = work + package_name;
    std::string error;
    // The list is fetched first, with expected size 0, so progress reflects only the package. A
    // failed list skips the package download.
    if (!download(sums_url, sums, 0, error) || !download(package_url, package, package_size, error)) {
        set_state(State::Failed, (pt ? "O download falhou: " : "The download failed: ") + error);
        return;
    }

    // Nothing is unpacked, let alone installed, before the package matches the list.
    std::string expected = listed_digest(sums, package_name);
    std::string actual = kiln::sha256_file(package);
    // An empty expected digest also fails, so the package is never unpacked without a listed
    // digest that matches.
    if (expected.empty() || actual != expected) {
        kiln::log_printf("[update] %s: SHA-256 %s, expected %s\n", package_name.c_str(), actual.c_str(),
                         expected.c_str());
        set_state(State::Failed, kiln::tr("The downloaded package does not match sha256sums.txt. Nothing was changed.",
                                          "O pacote baixado não confere com o sha256sums.txt. Nada foi alterado."));
        return;
    }

    std::string output;
    // tar unpacks into the work folder itself. The package must yield the fixed top-level folder
    // checked next; otherwise tar's output is reported.
    int code = run_process({system_tool("tar"), "-xf", package, "-C", work}, output, "");
    const fs::path unpacked = kiln::fs_path(work + "vk3grumhorn-native");
    if (code != 0 || !fs::is_directory(unpacked, ec)) {
        set_state(State::Failed,
                  (pt ? "Não foi possível extrair o pacote: " : "Could not extract the package: ") + output);
        return;
    }
    if (!install(unpacked, error)) {
        set_state(State::Failed, (pt ? "A instalação falhou (" : "The installation failed (") + error + ").");
        return;
    }
    // Only on success is the work folder removed; after a failure its files stay until the next
    // attempt clears them.
    fs::remove_all(kiln::fs_path(work), ec);
    kiln::log_printf("[update] installed %s\n", version.c_str());
    set_state(State::Installed, "");
}

}  // namespace launcher::updates
