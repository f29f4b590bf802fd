// Listing the screenshots folder.
#include "gallery_list.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "kiln/files.h"
#include "kiln/language.h"

namespace launcher {

namespace {

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool ends_with(const std::string& text, const char* tail) {
    std::string t = tail;
    return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// Day/month/year in Portuguese, year-month-day otherwise; an empty string if localtime fails.
std::string local_date(int64_t seconds) {
    std::time_t t = std::time_t(seconds);
    char buffer[64] = {};
    // GUI thread only, so the shared result of localtime is safe here.
    if (const std::tm* tm = std::localtime(&t)) {
        std::strftime(buffer, sizeof buffer,
                      kiln::language() == kiln::Language::pt ? "%d/%m/%Y %H:%M:%S" : "%Y-%m-%d %H:%M:%S", tm);
    }
    return buffer;
}

}  // namespace

// A stem ending in "-ampliada" gives kind 1 and one ending in "-completa" gives kind 2. The size
// test requires at least one character before the 9-character suffix, so "-completa.png" alone is
// kind 0.
int shot_kind(const std::string& name) {
    std::string stem = kiln::utf8_string(kiln::fs_path(name).stem());
    if (stem.size() > 9 && ends_with(stem, "-ampliada")) return 1;
    if (stem.size() > 9 && ends_with(stem, "-completa")) return 2;
    return 0;
}

// Newest second first, then lower kind, then name descending.
bool shot_before(const Shot& a, const Shot& b) {
    if (a.time != b.time) return a.time > b.time;
    if (a.kind != b.kind) return a.kind < b.kind;
    return a.name > b.name;
}

// Returns the shots unsorted. The signature lists each file's name and raw write time in directory
// order, so scan can tell whether anything changed.
std::vector<Shot> scan_shots(const std::string& folder, std::string& signature) {
    namespace fs = std::filesystem;
    using namespace std::chrono;
    std::vector<Shot> shots;
    signature.clear();
    // One offset for the whole scan, so files of one second stay in one second.
    const auto offset = system_clock::now().time_since_epoch() -
                        duration_cast<system_clock::duration>(fs::file_time_type::clock::now().time_since_epoch());
    std::error_code ec;
    for (fs::directory_iterator it(kiln::fs_path(folder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type;
        if (!it->is_regular_file(type)) continue;
        std::string name = kiln::utf8_string(it->path().filename());
        std::string ext = lower(kiln::utf8_string(it->path().extension()));
        // Names starting with a dot and files other than .png or .bmp are skipped, as are files
        // whose write time cannot be read.
        if (name.empty() || name[0] == '.' || (ext != ".png" && ext != ".bmp")) continue;
        std::error_code time_error;
        fs::file_time_type when = kiln::write_time(it->path(), time_error);
        if (time_error) continue;
        Shot shot;
        shot.name = name;
        // mtime keeps the raw file-clock count for thumbnail checks; time is whole system seconds,
        // used for sorting and the date.
        shot.mtime = int64_t(when.time_since_epoch().count());
        auto since = duration_cast<system_clock::duration>(when.time_since_epoch()) + offset;
        shot.time = int64_t(floor<seconds>(since).count());
        shot.kind = shot_kind(name);
        shot.date = local_date(shot.time);
        signature += name + "\t" + std::to_string(shot.mtime) + "\n";
        shots.push_back(std::move(shot));
    }
    return shots;
}

}  // namespace launcher
