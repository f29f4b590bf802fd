// The achievements list, the unlock pop-up and the PNG texture cache, drawn on a real window
// with icons written as real PNG files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kiln/achievements.h"
#include "kiln/language.h"
#include "kiln/png.h"
#include "kiln/ui/achievements_view.h"
#include "ui_test_window.h"

// Sets AddressSanitizer's default options for this program so that leak checking is off. When this
// hook is present, the runtime reads it at start.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

namespace fs = std::filesystem;

// A fresh folder per test; the texture cache outlives windows, so every test uses its own paths.
fs::path scratch(const std::string& name) {
    // The folder is removed and made again each time, so files from an earlier run cannot reach
    // the texture cache. The list test puts its icon file in the achievements subfolder.
    fs::path dir = fs::path(VK3_BINARY_DIR) / "ui_achievement_tests" / name;
    fs::remove_all(dir);
    fs::create_directories(dir / "achievements");
    return dir;
}

void write_png(const fs::path& path, uint8_t r, uint8_t g, uint8_t b) {
    // An 8×8 picture of one opaque colour: 64 pixels of four bytes each, 256 bytes of rgba. A
    // failed ASSERT here returns only from this helper, and the caller goes on.
    kiln::Picture pic;
    pic.width = pic.height = 8;
    for (int i = 0; i < 64; ++i) pic.rgba.insert(pic.rgba.end(), {r, g, b, 255});
    ASSERT_TRUE(kiln::png_save(path.string(), pic));
}

// The Portuguese name is the English name plus " (pt)", so a test can tell which language the list
// used. Only the English description is set.
kiln::Achievement def(const std::string& id, const std::string& name, bool hidden = false, const std::string& icon = "") {
    kiln::Achievement a;
    a.id = id;
    a.name_en = name;
    a.name_pt = name + " (pt)";
    a.description_en = "About " + name;
    a.icon = icon;
    a.hidden = hidden;
    return a;
}

// Adds a state marked unlocked with the given time text. The list either reformats that text or
// shows it as it is.
void unlock(kiln::Achievements& set, const std::string& id, const std::string& at) {
    set.states.push_back({id, kiln::AchievementStatus{true, at}});
}

// Where each text starts in the logged text of a frame (npos when absent).
std::vector<size_t> positions(const std::string& text, const std::vector<std::string>& needles) {
    std::vector<size_t> out;
    // A missing text gives npos, which is larger than any position, so callers check every entry
    // against npos before they compare the order.
    for (const auto& n : needles) out.push_back(text.find(n));
    return out;
}

int count(const std::string& text, const std::string& needle) {
    int n = 0;
    // Searching again from at + 1 also counts matches that overlap.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Reddish samples left of the text column (a red icon, full or dimmed as a locked one).
int red_in_icon_column(ui_test::Window& w) {
    // Samples every third pixel in the left 80 columns and the top 600 rows. A sample counts when
    // red is above 50, green is below 30 and red is more than twice blue plus 10. That accepts
    // full and dimmed red but rejects white, grey and dark pixels.
    int red = 0;
    for (int y = 0; y < 600; y += 3)
        for (int x = 0; x < 80; x += 3) {
            ui_test::Rgb p = w.pixel(x, y);
            red += p.r > 50 && p.g < 30 && p.r > 2 * p.b + 10;
        }
    return red;
}

struct LanguageGuard {
    // Sets English again when the test ends, even after a failed ASSERT returns early, so the next
    // test starts in the same language.
    ~LanguageGuard() { kiln::set_language(kiln::Language::en); }
};

}  // namespace

TEST(AchievementsList, CountsOrdersAndHidesSecrets) {
    LanguageGuard guard;
    fs::path dir = scratch("list");
    write_png(dir / "achievements" / "red.png", 255, 0, 0);
    ui_test::Window w(900, 900);

    kiln::Achievements set;
    set.dir = dir.string() + "/";
    std::string text = w.frame([&] { kiln::ui::achievements_list(set, w.renderer); });
    // With no items at all, the list shows this message instead of a count.
    EXPECT_NE(text.find("No achievements found (achievements/achievements.json next to the game)."), std::string::npos);

    set.items = {def("first", "First"), def("second", "Second"), def("third", "Third"), def("fourth", "Fourth")};
    text = w.frame([&] { kiln::ui::achievements_list(set, w.renderer); });
    EXPECT_NE(text.find("0 of 4 unlocked"), std::string::npos) << text;
    auto at = positions(text, {"First", "Second", "Third", "Fourth"});
    for (size_t i = 0; i < at.size(); ++i) EXPECT_NE(at[i], std::string::npos) << text;
    EXPECT_TRUE(at[0] < at[1] && at[1] < at[2] && at[2] < at[3]) << text;

    // Newest unlock first, then the older one, then the locked ones in file order.
    set.items = {def("old", "Old"), def("secret", "Hidden gem", true, "red.png"), def("plain", "Plain"),
                 def("new", "New")};
    unlock(set, "old", "2026-03-01T10:00:00-03:00");
    unlock(set, "new", "2026-03-02T09:30:00-03:00");
    text = w.frame([&] { kiln::ui::achievements_list(set, w.renderer); });
    EXPECT_NE(text.find("2 of 4 unlocked"), std::string::npos);
    at = positions(text, {"New", "Old", "???", "Plain"});
    for (size_t i = 0; i < at.size(); ++i) EXPECT_NE(at[i], std::string::npos) << text;
    EXPECT_TRUE(at[0] < at[1] && at[1] < at[2] && at[2] < at[3]) << text;
    EXPECT_EQ(text.find("Hidden gem"), std::string::npos);
    EXPECT_NE(text.find("Secret achievement."), std::string::npos);
    // The shown time keeps the date, the hour and the minute, and drops the seconds and the
    // offset.
    EXPECT_NE(text.find("Unlocked 2026-03-02 09:30"), std::string::npos) << text;

    // The secret's icon is not shown, not even dimmed: no red in the icon column.
    EXPECT_EQ(red_in_icon_column(w), 0);

    // Once unlocked it shows its name and icon.
    unlock(set, "secret", "2026-01-01T00:00:00+00:00");
    // The secret now counts as unlocked, so its red icon is drawn in full and more than 20 red
    // samples appear in the icon column.
    text = w.frame([&] { kiln::ui::achievements_list(set, w.renderer); });
    EXPECT_NE(text.find("Hidden gem"), std::string::npos);
    EXPECT_GT(red_in_icon_column(w), 20);
}

TEST(AchievementsList, UnlockTimeFollowsTheLanguage) {
    LanguageGuard guard;
    fs::path dir = scratch("times");
    ui_test::Window w(900, 400);
    struct Case {
        kiln::Language language;
        std::string at;
        std::string line;
    };
    // Each case builds a fresh set with a single unlocked item, so the count is always one of one.
    // A time text the list cannot read is shown unchanged after the language's prefix.
    const Case cases[] = {
        {kiln::Language::en, "2026-03-02T09:30:15-03:00", "Unlocked 2026-03-02 09:30"},
        {kiln::Language::pt, "2026-03-02T09:30:15-03:00", "Desbloqueada em 02/03/2026 09:30"},
        {kiln::Language::en, "2026-03-02T09:3", "Unlocked 2026-03-02T09:3"},  // 15 characters: as it is
        {kiln::Language::pt, "yesterday", "Desbloqueada em yesterday"},
    };
    for (const Case& c : cases) {
        kiln::set_language(c.language);
        kiln::Achievements set;
        set.dir = dir.string() + "/";
        set.items = {def("a", "Alpha")};
        unlock(set, "a", c.at);
        std::string text = w.frame([&] { kiln::ui::achievements_list(set, w.renderer); });
        EXPECT_NE(text.find(c.line), std::string::npos) << c.at << "\n" << text;
        EXPECT_NE(text.find(c.language == kiln::Language::pt ? "1 de 1 desbloqueadas" : "1 of 1 unlocked"),
                  std::string::npos);
        EXPECT_NE(text.find(c.language == kiln::Language::pt ? "Alpha (pt)" : "Alpha"), std::string::npos);
    }
}

TEST(PngTexture, EachPathIsLoadedOnceAndFailuresAreLoggedOnce) {
    fs::path dir = scratch("cache");
    ui_test::Window w(64, 64);
    fs::path icon = dir / "icon.png";
    write_png(icon, 0, 255, 0);
    // The file exists but holds text, so it is decoding that fails, not opening.
    std::ofstream(dir / "text.png") << "not a picture";

    SDL_Texture* first = kiln::ui::png_texture(w.renderer, icon.string());
    ASSERT_NE(first, nullptr);
    float tw = 0, th = 0;
    SDL_GetTextureSize(first, &tw, &th);
    EXPECT_EQ(tw, 8.0f);
    // Once the file is deleted, getting the same pointer back shows that the second call came from
    // the cache and not from disk.
    fs::remove(icon);  // a second load would fail now
    EXPECT_EQ(kiln::ui::png_texture(w.renderer, icon.string()), first);

    // Two rounds of three failing paths. Exactly two log lines are expected: each bad path is
    // logged once, the second round logs nothing, and the empty path returns null without a line.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(kiln::ui::png_texture(w.renderer, (dir / "missing.png").string()), nullptr);
        EXPECT_EQ(kiln::ui::png_texture(w.renderer, (dir / "text.png").string()), nullptr);
        EXPECT_EQ(kiln::ui::png_texture(w.renderer, ""), nullptr);
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(log, "[ui] cannot load "), 2) << log;
    EXPECT_EQ(count(log, "missing.png: "), 1);
    EXPECT_EQ(count(log, "text.png: "), 1);
}

// The pop-up's box, read back from the pixels: right-aligned with a margin of 0.6 S, 3.6 S high,
// where S is the display height / 34 within 13..40; fully out of sight at t = 0.
TEST(AchievementPopup, SlidesInAtTheTopRight) {
    fs::path dir = scratch("popup");
    struct Case {
        int width, height;
        float s;
    };
    // In the first case S comes from the height, 1080 / 34 ≈ 31.8, which lies inside 13..40. In
    // the second case 300 / 34 ≈ 8.8 is raised to the floor of 13.
    const Case cases[] = {{1280, 1080, 1080 / 34.0f}, {400, 300, 13.0f}};
    for (const Case& c : cases) {
        ui_test::Window w(c.width, c.height);
        kiln::Achievement a = def("goal", "Goal");
        auto popup = [&](float t) {
            kiln::ui::begin_frame();
            kiln::ui::achievement_popup(a, w.renderer, "", t);
            // The popup is only recorded here. Clearing to white before end_frame renders it over
            // a white background, so any dark pixel belongs to the box.
            SDL_SetRenderDrawColor(w.renderer, 255, 255, 255, 255);
            SDL_RenderClear(w.renderer);
            kiln::ui::end_frame(w.renderer);
        };
        auto dark = [&](int x, int y) { return w.pixel(x, y).r < 100; };
        // For S = 13: pad = 7.8 and h = 2 × 7.8 + 31.2 = 46.8, so mid = int(7.8 + 23.4) = 31 and
        // right = int(400 − 7.8) = 392.
        const float pad = 0.6f * c.s;
        const float h = 2 * pad + 2.4f * c.s;
        const int mid = int(pad + h / 2);
        const int right = int(c.width - pad);

        popup(1.0f);
        // Checks just inside and just outside the right edge at mid height, then just above and
        // below the bottom edge and just above the top edge, 20 pixels left of the right edge.
        EXPECT_TRUE(dark(right - 4, mid)) << c.height;
        EXPECT_FALSE(dark(right + 3, mid)) << c.height;
        EXPECT_TRUE(dark(right - 20, int(pad + h) - 3)) << c.height;
        EXPECT_FALSE(dark(right - 20, int(pad + h) + 3)) << c.height;
        EXPECT_FALSE(dark(right - 20, int(pad) - 3)) << c.height;

        popup(0.0f);
        // At t = 0 the column 20 pixels left of the right edge must stay light from the top down
        // to just past where the box's bottom would be.
        for (int y = 0; y < int(pad + h) + 4; y += 2) EXPECT_FALSE(dark(right - 20, y)) << y;
    }
}
