// The Video page, drawn by the settings panel in a real offscreen window and changed with
// real SDL mouse events.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "kiln/language.h"
#include "panel_driver.h"

// AddressSanitizer reads its default options from this function; here leak checking is off for the
// whole test program.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// An empty part always matches, since find of an empty string returns 0.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The page's hoverable items, top to bottom: the layout combo, the side combo or the size
// slider and the integer checkbox, the fullscreen checkbox, the advanced header, then the
// enabled advanced controls and "Restore defaults".
struct Video {
    panel_test::Panel p{600, 1100};
    // Filled by scan; tests index into it by position, so it has to be rescanned after any change
    // that adds or removes rows, as choose does.
    std::vector<panel_test::Item> items;

    // The advanced flag is stored before the page opens, so the first frame already lists or hides
    // the advanced controls; the default of true lists them, which gives the ten items the later
    // tests expect.
    explicit Video(bool advanced = true) {
        kiln::set_language(kiln::Language::en);
        p.config.set("ui", "video_advanced", advanced ? "true" : "false");
        p.open_page(0);
        scan();
    }
    // Puts back the English the constructor set, after a test that switched to Portuguese.
    ~Video() { kiln::set_language(kiln::Language::en); }
    void scan() {
        // A frame is drawn first so the positions read next match the current settings.
        p.frame();
        // Only items from the top of the window to 4 pixels above its bottom edge are taken, at
        // the page's x.
        items = p.items(p.page_x(), 0, float(p.window.height) - 4);
    }
    // Opens the combo that is item i and picks its entry n.
    void choose(size_t i, size_t n) {
        // An ASSERT in a void helper returns from choose only; the test goes on and reports the
        // failure.
        ASSERT_GT(items.size(), i);
        float y = items[i].y;
        p.click(p.page_x(), y);
        ImGuiWindow* popup = ImGui::FindWindowByName("##Combo_00");  // opens above when short of room
        ASSERT_NE(popup, nullptr);
        // Only items inside the popup's vertical span are taken, so n counts entries from the top
        // of the open list whether it opened above or below.
        std::vector<panel_test::Item> list = p.items(p.page_x(), popup->Pos.y, popup->Pos.y + popup->Size.y);
        ASSERT_GT(list.size(), n);
        p.click(p.page_x(), list[n].y);
        // The rows under the combo can change with the choice, such as the layout swapping in the
        // window size slider, so the items are read again.
        scan();
    }
    // Pixels of the BETA chip's magenta anywhere in the window.
    int chip_pixels() {
        p.frame();
        // A null rectangle reads the whole render target.
        SDL_Surface* s = SDL_RenderReadPixels(p.window.renderer, nullptr);
        SDL_Surface* rgba = SDL_ConvertSurface(s, SDL_PIXELFORMAT_ABGR8888);
        int n = 0;
        for (int y = 0; y < rgba->h; ++y)
            for (int x = 0; x < rgba->w; ++x) {
                // With ABGR8888 on a little-endian machine the bytes are red, green, blue, then
                // alpha.
                const Uint8* px = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch + x * 4;
                // A pixel counts when every channel is strictly within 40 of its target: (250, 90,
                // 200) gives differences 36, 30 and 40, so it does not count.
                n += std::abs(px[0] - 214) < 40 && std::abs(px[1] - 60) < 40 && std::abs(px[2] - 240) < 40;
            }
        SDL_DestroySurface(rgba);
        SDL_DestroySurface(s);
        return n;
    }
};

TEST(VideoPage, LayoutChoiceSwapsTheRowsBelowIt) {
    // Advanced controls hidden, so item 0 is the layout combo and item 1 the side combo.
    Video v(false);
    std::string text = v.p.frame();
    EXPECT_TRUE(has(text, "{ Widescreen (16:9) }")) << text;
    EXPECT_TRUE(has(text, "Small screens"));
    EXPECT_FALSE(has(text, "Window size"));

    // Both the in-memory setting and the written settings file must change.
    v.choose(0, 1);  // Stacked screens
    EXPECT_EQ(v.p.config.get("video", "wide_layout"), "false");
    EXPECT_TRUE(has(v.p.file(), "wide_layout = false"));
    text = v.p.frame();
    EXPECT_TRUE(has(text, "One screen above the other, like on the DS.")) << text;
    EXPECT_TRUE(has(text, "Window size"));
    EXPECT_TRUE(has(text, "Integer multiples only"));
    EXPECT_FALSE(has(text, "Small screens"));
    // Written straight to the config, without a click; the slider's label must follow it on the
    // next frame.
    v.p.config.set("video", "window_scale", "2");
    EXPECT_TRUE(has(v.p.frame(), "2\xC3\x97 (512\xC3\x97" "768)"));

    // choose rescanned after the first pick, so index 0 is still the layout combo.
    v.choose(0, 0);  // Widescreen again
    EXPECT_EQ(v.p.config.get("video", "wide_layout"), "true");
    text = v.p.frame();
    EXPECT_TRUE(has(text, "Small screens"));
    EXPECT_FALSE(has(text, "Window size"));
    EXPECT_FALSE(has(text, "Integer multiples only"));

    // Widescreen again brings back the side combo as item 1; its second entry stores "right".
    v.choose(1, 1);  // On the right
    EXPECT_EQ(v.p.config.get("video", "wide_side"), "right");
    EXPECT_TRUE(has(v.p.frame(), "{ On the right }"));
}

TEST(VideoPage, AdvancedHeaderStateLivesInTheSettings) {
    Video v(false);
    EXPECT_FALSE(has(v.p.frame(), "3D resolution"));
    ASSERT_EQ(v.items.size(), 5u);  // layout, side, fullscreen, header, restore
    // Clicking the header flips the stored flag and writes the file.
    v.p.click(v.p.page_x(), v.items[3].y);
    EXPECT_EQ(v.p.config.get("ui", "video_advanced"), "true");
    EXPECT_TRUE(has(v.p.file(), "video_advanced = true"));
    EXPECT_TRUE(has(v.p.frame(), "3D resolution"));
    // The same y still works after the advanced rows appear, because they are listed below the
    // header.
    v.p.click(v.p.page_x(), v.items[3].y);
    EXPECT_EQ(v.p.config.get("ui", "video_advanced"), "false");
    EXPECT_FALSE(has(v.p.frame(), "3D resolution"));
}

TEST(VideoPage, ShownChoicesFollowTheStoredValues) {
    struct Case {
        // Values are stored raw, with odd case ("D3D12", "OpenGL") and unknown ones ("metal",
        // "bogus"), so the page's reading of stored strings is checked: d3d11 shows the stored
        // "smaa" as Off, and "bogus" shows the plain sharp filter.
        std::array<const char*, 5> values;  // api, post_aa, upscaler, resolution_3d, filter
        std::vector<std::string> shown;
        std::vector<std::string> hidden;
        bool beta;  // the anti-aliasing and upscaling combos open
    } cases[] = {
        {{"vulkan", "SMAA", "fsr1", "1", "LCD"},
         {"{ Vulkan }", "Through SDL_GPU. Needs an up-to-date video driver.", "{ SMAA }",
          "Smooths the geometry's edges better", "{ AMD FSR 1 }", "With the 3D at 2\xC3\x97 or 3\xC3\x97",
          "{ 1\xC3\x97 (native) }", "{ LCD }", "Sharp smooth with the DS screen's grid over it."},
         {"need Vulkan or Direct3D 12"},
         true},
        {{"d3d11", "smaa", "fsr1", "10", "bogus"},
         {"{ Direct3D 11 }", "{ Off }", "Anti-aliasing and FSR 1 need Vulkan or Direct3D 12 in Graphics API.",
          "{ 10\xC3\x97 (2560\xC3\x97" "1920) }", "{ Sharp (pixels) }"},
         {"SMAA", "AMD FSR 1", "The 3D as the game draws it."},
         false},
        {{"D3D12", "fxaa", "off", "4", "linear"},
         {"{ Direct3D 12 }", "{ FXAA }", "Light; softens", "The scaling filter enlarges the 3D.",
          "{ 4\xC3\x97 (1024\xC3\x97" "768) }", "{ Smooth }"},
         {},
         true},
        {{"metal", "", "", "2", "sharp"}, {"{ Default }", "Direct3D 11 on Windows, OpenGL on Linux.", "{ Sharp smooth }"}, {}, false},
        {{"OpenGL", "", "", "2", "nearest"}, {"{ OpenGL }", "Works on almost any video card."}, {}, false},
    };
    Video v;
    for (const Case& c : cases) {
        const char* keys[] = {"api", "post_aa", "upscaler", "resolution_3d", "filter"};
        // All five keys are set for each case, so nothing carries over from the case before.
        for (int i = 0; i < 5; ++i) v.p.config.set("video", keys[i], c.values[i]);
        std::string text = v.p.frame();
        // The api value leads the message to tell the cases apart.
        for (const std::string& s : c.shown) EXPECT_TRUE(has(text, s)) << c.values[0] << ": " << s << "\n" << text;
        for (const std::string& s : c.hidden) EXPECT_FALSE(has(text, s)) << c.values[0] << ": " << s;
        v.scan();
        // The row count is the same for every api, whether or not the two combos can open.
        ASSERT_EQ(v.items.size(), 10u);
        // Items 7 and 8 are the anti-aliasing and upscaling combos; a click opens their list only
        // when the case expects it.
        for (size_t combo : {7, 8}) {
            v.p.click(v.p.page_x(), v.items[combo].y);
            EXPECT_EQ(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId), c.beta) << c.values[0] << combo;
            v.p.click(590, 5);  // closes the list
            // Stops the test if a list stayed open, since the next click would land inside it.
            ASSERT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
        }
    }
}

TEST(VideoPage, PlainApiTurnsTheBetaOptionsOff) {
    Video v;
    std::vector<std::array<std::string, 3>> saves;
    // Records api, post_aa and upscaler on every change, so the order of the separate saves can be
    // checked.
    v.p.options.on_change = [&] {
        saves.push_back({v.p.config.get("video", "api"), v.p.config.get("video", "post_aa"),
                         v.p.config.get("video", "upscaler")});
    };
    v.p.config.set("video", "api", "vulkan");
    v.p.config.set("video", "post_aa", "smaa");
    v.p.config.set("video", "upscaler", "fsr1");
    v.scan();
    ASSERT_EQ(v.items.size(), 10u);
    // Picking OpenGL saves three times: first the api alone, then post_aa off, then upscaler off,
    // each as its own change.
    v.choose(6, 3);  // OpenGL
    using S = std::array<std::string, 3>;
    EXPECT_EQ(saves, (std::vector<S>{S{"opengl", "smaa", "fsr1"}, S{"opengl", "off", "fsr1"}, S{"opengl", "off", "off"}}));
    std::string file = v.p.file();
    EXPECT_TRUE(has(file, "api = opengl"));
    EXPECT_TRUE(has(file, "post_aa = off"));
    EXPECT_TRUE(has(file, "upscaler = off"));

    // A BETA choice keeps the others as they are.
    saves.clear();
    v.p.config.set("video", "post_aa", "fxaa");
    // Only the api changes and is saved once; fxaa stays, and the upscaler stays off from before.
    v.choose(6, 2);  // Direct3D 12
    EXPECT_EQ(saves, (std::vector<S>{S{"d3d12", "fxaa", "off"}}));
    ASSERT_EQ(v.items.size(), 10u);
    v.choose(8, 1);  // AMD FSR 1
    EXPECT_EQ(v.p.config.get("video", "upscaler"), "fsr1");
    v.choose(7, 2);  // SMAA
    EXPECT_EQ(v.p.config.get("video", "post_aa"), "smaa");
    v.choose(4, 7);  // 8x, the last one the list shows without scrolling
    EXPECT_EQ(v.p.config.get("video", "resolution_3d"), "8");
    v.choose(5, 3);  // LCD
    EXPECT_EQ(v.p.config.get("video", "filter"), "lcd");
}

TEST(VideoPage, BetaChipOnlyBesideTheSdlGpuApis) {
    Video v;
    v.p.config.set("video", "api", "opengl");
    EXPECT_EQ(v.chip_pixels(), 0);
    // The constructor's items still hold here, since the api does not change how many rows are
    // listed.
    v.p.config.set("video", "api", "vulkan");
    int preview = v.chip_pixels();
    EXPECT_GT(preview, 20);
    // The open list marks both BETA entries.
    v.p.click(v.p.page_x(), v.items[6].y);
    // The open list adds a chip beside each of its two BETA entries on top of the one beside the
    // shown value.
    EXPECT_GT(v.chip_pixels(), 2 * preview);
}

TEST(VideoPage, GameHostAndPortuguese) {
    Video v;
    // As a game host the fullscreen row drops the "Start in" wording and the api note names the
    // renderer in use.
    v.p.options.in_game = true;
    v.p.options.renderer = "OpenGL 4.6";
    v.p.config.set("video", "api", "vulkan");
    std::string text = v.p.frame();
    EXPECT_TRUE(has(text, "| Fullscreen")) << text;
    EXPECT_FALSE(has(text, "Start in fullscreen"));
    EXPECT_TRUE(has(text, "Takes effect when the game starts again. In use: OpenGL 4.6"));
    // The advanced note shows while the renderer in use differs from the stored api.
    EXPECT_TRUE(has(text, "They take effect when the game starts again, with the new graphics API."));
    v.p.options.renderer = "SDL_GPU (vulkan)";
    // With a matching renderer the note goes.
    EXPECT_FALSE(has(v.p.frame(), "They take effect when the game starts again"));

    v.p.options.in_game = false;
    v.p.options.renderer.clear();
    v.p.config.set("video", "api", "auto");
    v.p.config.set("video", "resolution_3d", "1");
    // Language set last, after the settings whose labels the checks read; the destructor puts
    // English back.
    kiln::set_language(kiln::Language::pt);
    text = v.p.frame();
    // The page's title, layout value, labels, default api value, resolution value, notes and the
    // disabled combos' note, all in Portuguese.
    for (const char* s : {"V\xC3\xAD" "deo", "{ Tela larga (16:9) }", "Telas pequenas", "Abrir em tela cheia",
                          "Configura\xC3\xA7\xC3\xB5" "es avan\xC3\xA7" "adas", "{ 1\xC3\x97 (nativa) }", "{ Padr\xC3\xA3o }",
                          "Vale quando o jogo abrir de novo.", "{ Desligado }",
                          "Anti-aliasing e FSR 1 precisam de Vulkan ou Direct3D 12 na API gr\xC3\xA1" "fica."})
        EXPECT_TRUE(has(text, s)) << s << "\n" << text;
}

}  // namespace
