#pragma once
// What a frame would put on the screen, reduced to a number: two frames with the same digest
// draw the same pixels, so the second need not be rendered.
#include <imgui.h>

#include <cstdint>

namespace launcher {

// Digest of the vertices, indices, draw commands (clip, texture, ranges) and display geometry.
uint64_t draw_digest(const ImDrawData* data);

// Whether a texture of the frame waits for the renderer (to be created, updated or destroyed).
bool textures_pending(const ImDrawData* data);

}  // namespace launcher
