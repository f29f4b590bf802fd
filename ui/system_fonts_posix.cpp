// The Japanese faces of a Linux system: Noto Sans CJK where distributions put it, then what
// fontconfig knows for the language, wherever the system keeps it.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <string>

#include "system_fonts.h"

namespace kiln::ui {
namespace {

constexpr const char* kKnownFiles[] = {
    "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
};
// Enough to pass over a few files that do not load; each one tried is read whole.
constexpr size_t kMostFromFontconfig = 4;

bool covers(FcPattern* font, const FcChar8* language) {
    FcLangSet* languages = nullptr;
    return FcPatternGetLangSet(font, FC_LANG, 0, &languages) == FcResultMatch &&
           FcLangSetHasLang(languages, language) == FcLangEqual;
}

// fontconfig answers every question with some font, a Latin one where the system has none for
// the language: only the fonts whose coverage holds the language count.
void add_fontconfig_fonts(const char* language, std::vector<FontFile>& files) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return;
    const FcChar8* lang = reinterpret_cast<const FcChar8*>(language);
    FcPattern* pattern = FcPatternCreate();
    FcLangSet* wanted = FcLangSetCreate();
    FcLangSetAdd(wanted, lang);
    FcPatternAddLangSet(pattern, FC_LANG, wanted);  // copies the set
    FcLangSetDestroy(wanted);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    size_t taken = 0;
    for (int i = 0; sorted && i < sorted->nfont && taken < kMostFromFontconfig; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcChar8* file = nullptr;
        FcBool outline = FcFalse;
        int index = 0;
        if (!covers(font, lang) || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        // bitmap faces are no TrueType the atlas can read
        if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) continue;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        // the upper half numbers a variable font's named instances, which share the face
        const FontFile found{reinterpret_cast<const char*>(file), index & 0xffff};
        if (std::any_of(files.begin(), files.end(),
                        [&](const FontFile& f) { return f.path == found.path && f.face == found.face; }))
            continue;
        files.push_back(found);
        ++taken;
    }
    if (sorted) FcFontSetDestroy(sorted);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
}

}  // namespace

std::vector<FontFile> japanese_font_files() {
    std::vector<FontFile> files;
    for (const char* path : kKnownFiles) files.push_back({path});
    add_fontconfig_fonts("ja", files);
    return files;
}

}  // namespace kiln::ui
