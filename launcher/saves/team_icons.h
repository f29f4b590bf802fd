#pragma once
// The lineup's character icons and the current-save marker, read from the game's data in
// tkvp.pak once per process and made into textures on first use. GUI thread only.
#include <cstdint>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace launcher {

// One LZ10 stream; empty when it is not valid or does not yield exactly its declared size.
std::vector<uint8_t> lz10(const uint8_t* data, uint64_t size);
// 25 x 23 RGBA pixels of a decompressed 16-colour icon picture; empty when it fails a check.
std::vector<uint8_t> icon_pixels(const std::vector<uint8_t>& picture);
// 17 x 15 RGBA pixels of the marker from the menu container (stored plain or LZ10); empty when none.
std::vector<uint8_t> marker_pixels(const std::vector<uint8_t>& container);

// Reads the icon index, the icon pack and the marker from tkvp.pak; only the first call works.
void load_icons();
// The icon of a character, or null; decoded on the first request for that id.
SDL_Texture* team_icon(SDL_Renderer* renderer, uint16_t id);
// The current save's marker, or null.
SDL_Texture* team_marker(SDL_Renderer* renderer);

}  // namespace launcher
