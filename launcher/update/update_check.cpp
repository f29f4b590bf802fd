// The release check: asks the release service for the latest release and keeps the outcome in
// the one release record; also the start-up cleanup and the --update verb.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "file_lock.h"
#include "kiln/links.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "paths.h"
#include "process.h"
#include "shell.h"
#include "stop_signals.h"
#include "update_state.h"
#include "version.h"

namespace launcher::updates {

// The one release record, shared by the check thread, the download thread and the page. Its
// release fields are read and written under its mutex; stop and cancel are flags that are set and
// read without that lock.
UpdateStatus g_update;

// State and message change in one locked step, so a snapshot never pairs a new state with the
// message of the previous one.
void set_state(State state, const std::string& message) {
    std::lock_guard<std::mutex> lock(g_update.mutex);
    g_update.release.state = state;
    g_update.release.message = message;
}

// VK3_UPDATE_REPO, when set, replaces kDefaultRepo both in the request address and in the Releases
// line of the Updates page.
std::string repository() {
    const char* repo = std::getenv("VK3_UPDATE_REPO");
    return repo ? repo : kDefaultRepo;
}

namespace {

// VK3_UPDATE_API replaces the whole address, not only its base. Otherwise the address is kApiBase
// + "/repos/" + repository() + "/releases/latest".
std::string request_address() {
    if (const char* api = std::getenv("VK3_UPDATE_API")) return api;
    return std::string(kApiBase) + "/repos/" + repository() + "/releases/latest";
}

// The string value of the first member named key at or after from, found by text search; end
// receives the position of its closing quote.
std::string json_string(const std::string& text, const std::string& key, size_t from, size_t* end) {
    // The steps are: the quoted key, then the first colon after it, then the first quote after
    // that colon. Inside the value, the character after a backslash is kept as it stands, so
    // "a\"b" gives a"b and the escaped quote does not end the value.
    size_t at = text.find("\"" + key + "\"", from);
    if (at == std::string::npos) return "";
    size_t colon = text.find(':', at + key.size() + 2);
    if (colon == std::string::npos) return "";
    size_t quote = text.find('"', colon);
    if (quote == std::string::npos) return "";
    std::string value;
    size_t i = quote + 1;
    for (; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') {
            if (++i == text.size()) break;
        }
        value += text[i];
    }
    // When the value has no closing quote, end is the text's size, so the caller's next search
    // from there finds nothing and its loop stops.
    if (end) *end = i < text.size() ? i : text.size();
    return value;
}

// Takes the nearest "size" member that starts at or before end, and returns 0 when there is none
// or no digits follow. The size is right only where the reply lists "size" before
// "browser_download_url" within an asset.
uint64_t size_before(const std::string& text, size_t end) {
    size_t at = text.rfind("\"size\"", end);
    if (at == std::string::npos) return 0;
    // at + 6 skips the six characters of "size" with its quotes.
    size_t colon = text.find(':', at + 6);
    if (colon == std::string::npos) return 0;
    size_t i = colon + 1;
    // any JSON white space may stand before the number
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    uint64_t size = 0;
    // Only digits are read: ": 1234," gives 1234, and the comma ends the number.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) size = size * 10 + uint64_t(text[i] - '0');
    return size;
}

// Addresses go to curl as an argument and names become paths in cache/update: anything but a
// web address, or a name that could leave that folder, is not taken from the reply.
bool web_address(const std::string& url) {
    return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
}

bool plain_name(const std::string& name) {
    // Rejects separators of both platforms and the drive colon, as well as the dot names:
    // "a/b.zip" and ".." fail, "pkg.zip" passes.
    return name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..";
}

}  // namespace

// Runs curl on the calling thread and leaves the outcome in the record as Failed, UpToDate or
// Available. Both callers set Checking before it runs.
void check() {
    // A release reply is a few kilobytes: curl refuses one that says it is larger than this.
    constexpr uint64_t kReplyLimit = uint64_t(4) << 20;
    // --fail turns an HTTP error into a nonzero exit. --max-time bounds the whole request to 20
    // seconds, and the limit is 4 MiB (4194304 bytes).
    std::vector<std::string> args = {system_tool("curl"), "-L", "--fail", "--silent", "--show-error", "--max-time", "20",
                                     "--max-filesize", std::to_string(kReplyLimit),
                                     "-H", "Accept: application/vnd.github+json", "-H", "User-Agent: vk3-frontend",
                                     request_address()};
    // The non-empty text from missing_tool becomes the Failed message shown on the page.
    if (const std::string missing = missing_tool(args[0]); !missing.empty()) {
        kiln::log_printf("[update] check failed: %s is missing\n", args[0].c_str());
        set_state(State::Failed, missing);
        return;
    }
    std::string reply;
    // reply receives curl's output: the release JSON on success, and the error text that
    // --show-error prints on failure.
    int code = run_process(args, reply, "");
    if (code == kStopped) {  // curl was ended (or never started) because the launcher is ending
        kiln::log_printf("[update] check stopped: the launcher is ending\n");
        set_state(State::Failed, kiln::tr("The release check was stopped.", "A procura de versões foi interrompida."));
        return;
    }
    if (code != 0) {
        // When curl printed nothing, the log names the tool instead of leaving the reason blank.
        const std::string said = kiln::without_final_breaks(reply);
        kiln::log_printf("[update] check failed (%d): %s\n", code,
                         said.empty() ? (args[0] + " ended without a message").c_str() : said.c_str());
        set_state(State::Failed, kiln::tr("Could not check the releases (no internet, or the repository has no "
                                          "public releases yet).",
                                          "Não foi possível procurar as versões (sem internet, ou o repositório "
                                          "ainda não tem versões públicas)."));
        return;
    }
    std::string tag = json_string(reply, "tag_name", 0, nullptr);
    // A leading v or V is dropped: "v1.4.0" gives "1.4.0", and "1.4.0" is kept as it is.
    std::string version = !tag.empty() && (tag[0] == 'v' || tag[0] == 'V') ? tag.substr(1) : tag;
    std::string page = json_string(reply, "html_url", 0, nullptr);
    // Only an asset with exactly this file name is taken. For example, version 1.4.0 gives
    // "vk3grumhorn-native-1.4.0-" + kPlatform + ".zip".
    std::string package_name = std::string("vk3grumhorn-native-") + version + "-" + kPlatform + ".zip";
    std::string package_url, sums_url;
    uint64_t package_size = 0;
    size_t from = 0;
    // Visits each download address in turn, each search starting where the last value ended. When
    // two assets share a name, the later one overwrites the earlier.
    for (;;) {
        size_t end = from;
        std::string url = json_string(reply, "browser_download_url", from, &end);
        if (url.empty()) break;
        // The file name is what follows the last slash: ".../v1.4.0/sha256sums.txt" gives
        // "sha256sums.txt".
        size_t slash = url.rfind('/');
        std::string file = slash == std::string::npos ? url : url.substr(slash + 1);
        // plain_name checks the package name because it carries the version from the tag, and it
        // later becomes a path under cache/update.
        if (web_address(url) && file == package_name && plain_name(package_name)) {
            package_url = url;
            package_size = size_before(reply, end);
        } else if (web_address(url) && file == "sha256sums.txt") {
            sums_url = url;
        }
        from = end;
    }
    kiln::log_printf("[update] latest release %s (this is %s)\n", version.c_str(), kVersion);

    // All fields change under one lock, even when the release is not newer, so a snapshot never
    // mixes two replies.
    std::lock_guard<std::mutex> lock(g_update.mutex);
    g_update.release.version = version;
    g_update.release.page_url = page;
    g_update.release.package_url = package_url;
    g_update.release.package_name = package_name;
    g_update.release.sums_url = sums_url;
    g_update.release.package_size = package_size;
    // An empty version (no tag_name in the reply) counts as up to date, as does a release equal to
    // or older than kVersion.
    if (version.empty() || compare_versions(version, kVersion) <= 0) {
        g_update.release.state = State::UpToDate;
        g_update.release.message.clear();  // an earlier download's note
    } else if (package_url.empty() || sums_url.empty()) {
        g_update.release.state = State::Failed;
        g_update.release.message = kiln::language() == kiln::Language::pt
                               ? "A versão " + version + " não tem o pacote para " + kPlatform + " ou o sha256sums.txt."
                               : "Version " + version + " has no package for " + kPlatform + " or no sha256sums.txt.";
    } else {
        g_update.release.state = State::Available;
        g_update.release.message.clear();
    }
}

}  // namespace launcher::updates

namespace launcher {

using namespace updates;

// The cache folder is made first so that the lock file can be created there. Nothing is removed
// while another launcher holds the lock, since its ".old" entries and cache/update are still in
// use.
void update_cleanup() {
    namespace fs = std::filesystem;
    const std::string& base = paths().base;
    std::error_code ec;
    fs::create_directories(kiln::fs_path(base + "cache"), ec);
    FileLock lock;
    // a lock file that cannot be made at all (a read-only folder) keeps nobody out either
    const LockResult result = try_lock_file(update_lock_path(), lock);
    // Any other result, including a lock that could not be created at all, goes on to the removal.
    if (result == LockResult::Held || result == LockResult::NotAFile) {
        kiln::log_printf(result == LockResult::Held
                             ? "[update] another launcher is updating this installation: its files stay\n"
                             : "[update] no lock could be taken at cache/update.lock: the update's files stay\n");
        return;
    }
    // The entries are gathered first and removed afterwards, so nothing is deleted while the
    // folder is being iterated. An iteration error ends the walk with what was gathered so far.
    std::vector<fs::path> old;
    for (fs::directory_iterator it(kiln::fs_path(base), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".old") old.push_back(it->path());
    }
    for (const fs::path& entry : old) kiln::remove_tree(entry, ec);
    kiln::remove_tree(kiln::fs_path(base + "cache/" + "update"), ec);
    unlock_file(lock);
}

// halted() in the installation reads stop. The wait is bounded at 3000 × 20 ms = 60 seconds, and
// it ends as soon as the state leaves Downloading.
void update_stop() {
    g_update.stop = true;
    // the thread's last touch of the record is the state it ends in
    for (int i = 0; i < 3000 && update_snapshot().state == State::Downloading; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The test and the switch to Checking happen under one lock, so two clicks cannot start two
// checks, and no check starts during a download.
void update_check_start() {
    {
        std::lock_guard<std::mutex> lock(g_update.mutex);
        if (g_update.release.state == State::Checking || g_update.release.state == State::Downloading) return;
        g_update.release.state = State::Checking;
    }
    // Nothing joins the thread; it reports only through the record.
    std::thread(check).detach();
}

bool update_available() {
    std::lock_guard<std::mutex> lock(g_update.mutex);
    return g_update.release.state == State::Available;
}

UpdateRelease update_snapshot() {
    std::lock_guard<std::mutex> lock(g_update.mutex);
    return g_update.release;
}

namespace {

// The exit code of a verb ended by a stop signal, after the line naming the stopped tools.
int stopped() {
    kiln::log_printf("%s", stopped_tools_line().c_str());
    return 1;
}

}  // namespace

// Runs the check and any installation on the calling thread, setting Checking first just as
// update_check_start does.
int update_cli() {
    set_state(State::Checking, "");
    check();
    const UpdateRelease checked = update_snapshot();
    if (checked.state == State::Available) {
        // download_and_install returns nothing, so its result is read back from the record.
        download_and_install();
        const UpdateRelease installed = update_snapshot();
        if (installed.state != State::Installed) {
            // A failure caused by a stop signal reports the stopped line instead of the record's
            // message.
            if (stop_signal_name()) return stopped();
            kiln::log_brief("error: " + kiln::first_paragraph(installed.message) + "\n", "error: " + installed.message + "\n");
            return 1;
        }
        return 0;
    }
    if (checked.state == State::UpToDate) {
        kiln::log_printf("[update] up to date (%s)\n", kVersion);
        return 0;
    }
    // Any state other than Available or UpToDate after the check ends here: a stop signal or a
    // Failed message.
    if (stop_signal_name()) return stopped();
    kiln::log_brief("error: " + kiln::first_paragraph(checked.message) + "\n", "error: " + checked.message + "\n");
    return 1;
}

}  // namespace launcher
