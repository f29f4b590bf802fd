// Windows' Japanese UI fonts, newest first.
#include "system_fonts.h"

namespace kiln::ui {

std::vector<FontFile> japanese_font_files() {
    return {{"C:/Windows/Fonts/YuGothM.ttc"}, {"C:/Windows/Fonts/msgothic.ttc"}, {"C:/Windows/Fonts/meiryo.ttc"}};
}

}  // namespace kiln::ui
