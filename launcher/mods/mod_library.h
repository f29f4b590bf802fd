#pragma once
// The launcher's model of mods/: which entries are mods, what it reads of each, the enabled
// list under [mods] enabled, installing a mod, and the state the Mods page and the mod verbs
// share (the list g_mods and the worker record g_worker).
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kiln/mod_package.h"
#include "kiln/mod_settings.h"

namespace launcher::mods {

// One mod as the launcher sees it.
struct ModEntry {
    std::string file;  // entry name in mods/ (folder, or .zip with its extension)
    bool is_zip = false;
    std::string name;  // mod.ini name, or file when that is empty
    std::string version;
    std::string author;
    std::string description;
    std::string type;  // "translation" marks a translation
    std::string language;
    std::vector<kiln::ModSetting> settings;
    // Why mod.ini or settings.json was not read (larger than any real one); shown as an error.
    std::string problem;
    bool enabled = false;
    // Filled from the game's --check-mods report.
    bool checked = false;
    uint64_t files = 0;
    uint64_t overlays = 0;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

// The one worker record: install, mod maker and the game's check report through it.
struct ModWorker {
    // guards status, status_error, stopped, checks, checks_ready, check_stopped and replaced
    std::mutex mutex;
    std::atomic<bool> busy{false};
    std::thread thread;
    std::string status;
    bool status_error = false;
    std::map<std::string, ModEntry> checks;  // by file name
    bool checks_ready = false;
    bool check_stopped = false;  // the last check ran past its time limit
    std::atomic<bool> refresh{true};
    std::vector<std::pair<std::string, std::string>> replaced;  // (old file, new file)
    // The verb was told to stop (mods_stop); stopped: the last install or mod maker ended at
    // that request, and status says what it left (under mutex).
    std::atomic<bool> stop{false};
    bool stopped = false;
};

// GUI thread only.
extern std::vector<ModEntry> g_mods;
extern ModWorker g_worker;
// A mod's Settings button was pressed on the Mods page; taken by mods_take_settings_request.
extern bool g_open_settings;

// The base folder plus "mods/".
std::string mods_dir();
// File names of the mods in mods/, ascending by bytes; empty when the folder cannot be read.
std::vector<std::string> mod_names();
// Whether names holds name, compared as the file system compares entry names.
bool has_name(const std::vector<std::string>& names, const std::string& name);
// Every name followed by "\n": the signature that tells when the folder changed.
std::string listing(const std::vector<std::string>& names);
// The enabled list parsed from the settings store: trimmed, no empty items, no repeats.
std::vector<std::string> enabled_list();
// Items joined by ", ".
std::string join_enabled(const std::vector<std::string>& items);
// Stores the files of the enabled entries of g_mods, in g_mods order.
void save_enabled();
// Reads mods/<file>; never fails, what cannot be read stays empty (an oversized mod.ini or
// settings.json is not read, and said in problem).
ModEntry read_mod(const std::string& file);
bool is_zip_name(const std::string& name);
// A name safe for mods/ made from a mod's or a dump's name (never a Windows device name).
std::string folder_name(const std::string& text);
// Whether version a is newer than version b (numeric components compare as numbers).
bool newer_version(const std::string& a, const std::string& b);
// Why the package's mod.ini or settings.json is too large to be read, or "".
std::string oversized_text(const kiln::ModPackage& package);
// Copies the mod at path (a folder or a .zip) into mods/; the outcome is the status line.
void install(const std::string& path);
// The enabled list after the superseded pairs and a move to each mod's newest copy; deletes
// the superseded copies from mods/.
std::vector<std::string> update_enabled(std::vector<std::string> enabled,
                                        const std::vector<std::pair<std::string, std::string>>& pairs);
// Sets the status line under the worker's mutex.
void set_status(const std::string& text, bool error);
// Sets the status line to what a stopped install or mod maker left, as an error, and marks it
// stopped.
void set_stopped(const std::string& text);

// Turns a modified dump (.nds) into a mod folder in mods/; the outcome is the status line.
void mod_from_dump(const std::string& path);

}  // namespace launcher::mods
