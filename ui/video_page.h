#pragma once
// The settings panel's Video page: screen layout, window size, fullscreen and the advanced
// rendering options, all in [video] (the header's open state in [ui]).
namespace kiln::ui {

void video_page();

}  // namespace kiln::ui
