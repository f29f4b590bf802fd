#pragma once
// Where the system keeps the faces the toolkit's own lack: one small interface, a file for each
// platform.
#include <vector>

#include "kiln/ui.h"

namespace kiln::ui {

// The system's fonts that draw Japanese, best first; they may be missing or fail to load.
std::vector<FontFile> japanese_font_files();

}  // namespace kiln::ui
