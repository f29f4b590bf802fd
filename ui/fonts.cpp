// The two embedded Rubik faces, with a system face merged in for characters Rubik lacks.
#include <filesystem>
#include <system_error>

#include "kiln/files.h"
#include "kiln/fonts.h"
#include "kiln/ui.h"
#include "look.h"

namespace kiln::ui {
namespace {

ImFont* g_bold = nullptr;

constexpr const char* kFallbackFonts[] = {
    "C:/Windows/Fonts/segoeui.ttf",
    "/usr/share/fonts/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

ImFont* add_embedded(std::span<const std::uint8_t> ttf, float size) {
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;  // the bytes are part of the program
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(ttf.data()), int(ttf.size()), size,
                                                      &cfg);
}

const char* fallback_font() {
    for (const char* path : kFallbackFonts) {
        std::error_code ec;
        if (std::filesystem::exists(fs_path(path), ec)) return path;
    }
    return nullptr;
}

}  // namespace

void load_fonts(float scale) {
    const float size = 18.0f * scale;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* regular = add_embedded(rubik_regular_ttf(), size);
    g_bold = add_embedded(rubik_bold_ttf(), size);
    if (const char* path = fallback_font()) {
        for (ImFont* into : {regular, g_bold}) {
            ImFontConfig cfg;
            cfg.MergeMode = true;
            cfg.DstFont = into;
            atlas->AddFontFromFileTTF(path, size, &cfg);
        }
    }
}

ImFont* bold_font() { return g_bold; }

void forget_fonts() { g_bold = nullptr; }

}  // namespace kiln::ui
