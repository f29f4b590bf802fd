#pragma once
// Achievement definitions (achievements/achievements.json), their conditions on a save's facts,
// and the per-save state file that records what was unlocked and when.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kiln/json.h"
#include "kiln/save_data.h"

namespace kiln {

// What one save yields for the conditions; all zero and empty when not valid.
struct GameFacts {
    bool valid = false;
    int32_t chapter = 0;
    int32_t level = 0;
    int32_t members = 0;
    uint32_t play_frames = 0;
    std::vector<uint16_t> units;  // the lineup's character ids
};

struct Achievement {
    std::string id;
    std::string name_en;  // the id when the file gives no name
    std::string name_pt;
    std::string description_en;
    std::string description_pt;
    std::string icon;  // relative to the achievements folder
    bool hidden = false;
    Json condition;    // known to be well formed

    // The Portuguese text when that is the language and the text exists, else the English one.
    const std::string& name() const;
    const std::string& description() const;
};

struct AchievementStatus {
    bool unlocked = false;
    std::string unlocked_at;  // local time, "" when locked or unknown
};

struct Achievements {
    std::string dir;                 // installation folder
    std::vector<Achievement> items;  // accepted definitions in file order
    std::string save;                // the save whose state is held, "" for none
    std::vector<std::pair<std::string, AchievementStatus>> states;  // first entry of an id counts

    // Reads dir/achievements/achievements.json; bad definitions are logged and left out.
    bool load_definitions(const std::string& dir, std::string& error);
    // The picture's path, or "" when there is none or it would lie outside the achievements folder.
    std::string icon_path(const Achievement& achievement) const;

    // The save's path with the extension ".achievements.json".
    static std::string state_path(const std::string& save);
    void load_state(const std::string& save);
    // Writes through a temporary file and a rename; true without writing when no save is loaded.
    bool save_state(std::string& error) const;
    const AchievementStatus& status(const std::string& id) const;
    int unlocked_count() const;
    // Unlocks what the facts meet (in memory only); the indices of the new ones, in order.
    std::vector<size_t> update(const GameFacts& facts);
};

GameFacts game_facts(const SaveSummary& summary);
// False with a message when the condition is malformed; otherwise met tells the outcome.
bool achievement_condition(const Json& condition, const GameFacts& facts, bool& met, std::string& error);
// Now, as "YYYY-MM-DDTHH:MM:SS+hh:mm" in local time.
std::string local_timestamp();

}  // namespace kiln
