// The two embedded Rubik faces, with system faces merged in for characters Rubik lacks.
#include <filesystem>
#include <system_error>
#include <utility>

#include "kiln/files.h"
#include "kiln/fonts.h"
#include "kiln/ui.h"
#include "look.h"
#include "system_fonts.h"

namespace kiln::ui {
namespace {

ImFont* g_bold = nullptr;
constexpr float kFacePixels = 18.0f;  // before the display's scale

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

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(fs_path(path), ec);
}

bool merge_face(ImFont* into, const FontFile& file, float size_pixels) {
    ImVector<ImFont*>& fonts = ImGui::GetIO().Fonts->Fonts;
    const int at = into ? fonts.find_index(into) : -1;
    if (at < 0) return false;
    uint64_t size = 0;
    const std::uint8_t* data = map_file(file.path, size);
    if (!data) return false;
    bool ok = false;
    if (size > 100 && size < 0x7fffffff) {  // anything shorter cannot hold a font's tables
        ImFontConfig cfg;
        cfg.MergeMode = true;
        cfg.FontDataOwnedByAtlas = false;  // the atlas keeps its own copy
        cfg.FontNo = ImU32(file.face);
        cfg.Flags |= ImFontFlags_NoLoadError;
        // A file that is no font is a failed merge, not a programming error.
        ImGuiIO& io = ImGui::GetIO();
        const bool asserts = io.ConfigErrorRecoveryEnableAssert;
        io.ConfigErrorRecoveryEnableAssert = false;
        // The atlas merges only into its last font, so `into` stands last while the face is added.
        std::swap(fonts[at], fonts.back());
        ok = io.Fonts->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(data), int(size), size_pixels, &cfg) != nullptr;
        std::swap(fonts[at], fonts.back());
        io.ConfigErrorRecoveryEnableAssert = asserts;
    }
    unmap_file(data, size);
    return ok;
}

const char* fallback_font() {
    for (const char* path : kFallbackFonts)
        if (exists(path)) return path;
    return nullptr;
}

}  // namespace

void load_fonts(float scale) {
    const float size = kFacePixels * scale;
    ImFont* regular = add_embedded(rubik_regular_ttf(), size);
    g_bold = add_embedded(rubik_bold_ttf(), size);
    if (const char* path = fallback_font()) {
        merge_font_file(regular, path, size);
        merge_font_file(g_bold, path, size);
    }
}

bool merge_font_file(ImFont* into, const char* path, float size_pixels) {
    return merge_face(into, {path}, size_pixels);
}

std::string merge_first_font(const std::vector<FontFile>& files, float size_pixels) {
    ImVector<ImFont*>& fonts = ImGui::GetIO().Fonts->Fonts;
    ImFont* regular = fonts.empty() ? nullptr : fonts[0];
    for (const FontFile& file : files) {
        if (!exists(file.path) || !merge_face(regular, file, size_pixels)) continue;  // missing, or no font
        merge_face(g_bold, file, size_pixels);
        return file.path;
    }
    return "";
}

std::string merge_japanese_font(float scale) { return merge_first_font(japanese_font_files(), kFacePixels * scale); }

ImFont* bold_font() { return g_bold; }

void forget_fonts() { g_bold = nullptr; }

}  // namespace kiln::ui
