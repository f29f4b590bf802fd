#pragma once
// The save library: the saves in saves/, their canonical names, imports and the current save,
// and the Load game page that shows them. GUI thread only.
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Renderer;

namespace launcher {

struct SaveInfo {
    std::string name;  // file name in saves/, UTF-8
    std::string date;  // last write, local time; "" when unknown
    bool is_save = false;
    bool empty = true;
    bool blank = false;
    bool unknown_format = false;
    uint32_t play_frames = 0;
    int32_t chapter = 0;
    int32_t level = 0;
    int32_t members = 0;
    std::string team_name;       // UTF-8, trailing spaces removed
    std::vector<uint16_t> team;  // lineup ids, by roster value
};

// game.save, or "tkvp.sav" when it is empty.
std::string current_save();
// Called every frame: rescans saves/ at most every 1.5 s of UI time and renames to canonical names.
void saves_update();
// Whether some listed save holds a game.
bool saves_loadable();
// Imports a save file into saves/ under a canonical name and sets the status line.
void saves_drop(const std::string& path);

// The list as last scanned, and the status line (last import result).
const std::vector<SaveInfo>& saves_list();
const std::string& saves_status(bool* is_error = nullptr);
void saves_clear_status();

// The two body lines of a save card: chapter and team level; members and play time.
struct SaveCardLines {
    std::string first, second;
};
SaveCardLines save_card_lines(const SaveInfo& save);

// Page 3 of the window: true in the frame a card was clicked (game.save is set then).
bool saves_load_tab(SDL_Renderer* renderer);
// Asks the New game pop-up to open at its next drawing.
void new_game_open();
// Draws the pop-up while open; true in the frame a name was confirmed (game.save is set then).
bool new_game_popup();

}  // namespace launcher
