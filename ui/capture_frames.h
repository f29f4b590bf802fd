#pragma once
// What a binding capture needs from the frame brackets: the presses it takes must not reach
// ImGui through the gamepad that the platform backend reads by itself, and a capture ends when
// its dialog is no longer drawn.
namespace kiln::ui {

// After the platform backend's new frame, before ImGui's: drops the gamepad presses it queued
// while a capture runs, and afterwards until every gamepad input is released.
void capture_frame_start();
// At the end of a frame: ends a capture whose dialog was not drawn in it.
void capture_frame_end();

}  // namespace kiln::ui
