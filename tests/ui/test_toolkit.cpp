// The toolkit's context, faces and frame brackets on a real offscreen window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "kiln/fonts.h"
#include "kiln/ui.h"
#include "test_support.h"
#include "ui_test_window.h"

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

constexpr const char* kSystemFallback = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr ImWchar kNotInRubik = 0x2200;  // "for all", which DejaVu Sans has

bool has_glyph(ImFont* font, ImWchar c) { return font->GetFontBaked(18.0f)->FindGlyphNoFallback(c) != nullptr; }

// Whether the system has a face that draws Japanese, as its own font tools tell.
bool system_has_japanese() {
#ifdef _WIN32
    for (const char* font : {"C:/Windows/Fonts/YuGothM.ttc", "C:/Windows/Fonts/msgothic.ttc", "C:/Windows/Fonts/meiryo.ttc"})
        if (std::filesystem::exists(font)) return true;
    return false;
#else
    return test_support::run_host("fc-list :lang=ja file").out.find('/') != std::string::npos;
#endif
}

float render_scale(SDL_Renderer* renderer) {
    float x = 0, y = 0;
    SDL_GetRenderScale(renderer, &x, &y);
    return x == y ? x : -1.0f;
}

}  // namespace

TEST(UiToolkit, FacesLoadAndMergeTheSystemFallback) {
    EXPECT_EQ(kiln::ui::bold_font(), nullptr);
    {
        ui_test::Window w(480, 200);
        ImFont* bold = kiln::ui::bold_font();
        ASSERT_NE(bold, nullptr);
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        ASSERT_EQ(atlas->Fonts.Size, 2);
        ImFont* regular = atlas->Fonts[0];
        EXPECT_NE(regular, bold);
        EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr);
        EXPECT_TRUE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad);

        std::string text = w.frame([&] {
            EXPECT_EQ(ImGui::GetFont(), regular);  // the first face is the default one
            ImGui::TextUnformatted("Regular face");
            ImGui::PushFont(bold, 0.0f);
            ImGui::TextUnformatted("Bold face");
            ImGui::PopFont();
        });
        EXPECT_NE(text.find("Regular face"), std::string::npos);
        EXPECT_NE(text.find("Bold face"), std::string::npos);
        EXPECT_EQ(render_scale(w.renderer), 1.0f);

        for (ImFont* face : {regular, bold}) EXPECT_TRUE(has_glyph(face, 'g'));
        if (std::filesystem::exists(kSystemFallback)) {
            // Each face gets its own copy of the fallback, not only the last one added.
            EXPECT_TRUE(has_glyph(regular, kNotInRubik));
            EXPECT_TRUE(has_glyph(bold, kNotInRubik));
            EXPECT_EQ(regular->Sources.Size, 2);
            EXPECT_EQ(bold->Sources.Size, 2);
        } else {
            GTEST_LOG_(INFO) << "no system fallback face here; merge not checked";
        }
    }
    EXPECT_EQ(kiln::ui::bold_font(), nullptr);
}

// What the launcher does with its Japanese face after init: merge into each face in turn.
TEST(UiToolkit, MergeFontFileIntoEitherFace) {
    const std::string extra = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    if (!std::filesystem::exists(extra)) GTEST_SKIP() << "no " << extra;
    const std::string junk = std::string(VK3_BINARY_DIR) + "/not-a-font.ttf";
    std::ofstream(junk) << std::string(4096, 'x');

    ui_test::Window w(320, 200);
    ImFont* regular = ImGui::GetIO().Fonts->Fonts[0];
    ImFont* bold = kiln::ui::bold_font();
    const int regular_sources = regular->Sources.Size;
    const int bold_sources = bold->Sources.Size;
    EXPECT_TRUE(kiln::ui::merge_font_file(regular, extra.c_str(), 18.0f));
    EXPECT_TRUE(kiln::ui::merge_font_file(bold, extra.c_str(), 18.0f));
    EXPECT_EQ(regular->Sources.Size, regular_sources + 1);
    EXPECT_EQ(bold->Sources.Size, bold_sources + 1);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0], regular);  // still the default face
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[1], bold);

    ImFont stranger;
    EXPECT_FALSE(kiln::ui::merge_font_file(&stranger, extra.c_str(), 18.0f));
    EXPECT_FALSE(kiln::ui::merge_font_file(regular, "/nonexistent/font.ttf", 18.0f));
    EXPECT_FALSE(kiln::ui::merge_font_file(regular, junk.c_str(), 18.0f));
    std::ofstream(junk + ".short") << "no font";
    EXPECT_FALSE(kiln::ui::merge_font_file(regular, (junk + ".short").c_str(), 18.0f));
    EXPECT_EQ(regular->Sources.Size, regular_sources + 1);
    std::string text = w.frame([] { ImGui::TextUnformatted("still drawing"); });
    EXPECT_NE(text.find("still drawing"), std::string::npos);
}

// Missing, broken and folder entries, and a face a file does not hold, are passed over; the
// first file that loads is merged into both interface faces.
TEST(UiToolkit, MergeFirstFontTakesTheFirstFileThatLoads) {
    const test_support::TempFolder drops("fonts ção 日本");
    auto ttf = kiln::rubik_regular_ttf();
    const std::string good = drops / "good.ttf", tiny = drops / "tiny.ttc", broken = drops / "broken.ttc",
                      folder = drops / "folder.ttc", missing = drops / "missing.ttc";
    for (const auto& [path, bytes] : {std::pair{good, std::string(reinterpret_cast<const char*>(ttf.data()), ttf.size())},
                                      std::pair{tiny, std::string("not a font")},
                                      std::pair{broken, std::string(4096, 'x')}})
        std::ofstream(test_support::path_from_utf8(path), std::ios::binary) << bytes;
    std::filesystem::create_directories(test_support::path_from_utf8(folder));

    ui_test::Window w(320, 200);
    ImFont* regular = ImGui::GetIO().Fonts->Fonts[0];
    ImFont* bold = kiln::ui::bold_font();
    const int regular_sources = regular->Sources.Size, bold_sources = bold->Sources.Size;
    EXPECT_EQ(kiln::ui::merge_first_font({{missing}, {tiny}, {broken}, {folder}, {good, 1}}, 18), "");
    EXPECT_EQ(regular->Sources.Size, regular_sources);
    EXPECT_EQ(bold->Sources.Size, bold_sources);

    EXPECT_EQ(kiln::ui::merge_first_font({{missing}, {broken}, {good, 1}, {good}, {folder}}, 18), good);
    EXPECT_EQ(regular->Sources.Size, regular_sources + 1);
    EXPECT_EQ(bold->Sources.Size, bold_sources + 1);
    std::string text = w.frame([] { ImGui::TextUnformatted("still drawing"); });
    EXPECT_NE(text.find("still drawing"), std::string::npos);
}

// A folder or save name in Japanese: the system's Japanese face, wherever the system keeps it,
// gives both faces its characters.
TEST(UiToolkit, JapaneseFaceOfTheSystemInBothFaces) {
    if (!system_has_japanese()) GTEST_SKIP() << "this system has no font for Japanese";
    ui_test::Window w(320, 200);
    ImFont* regular = ImGui::GetIO().Fonts->Fonts[0];
    ImFont* bold = kiln::ui::bold_font();
    const ImWchar japanese[] = {0x65E5, 0x672C, 0x8A9E, 0x30B4, 0x3057};  // 日本語ゴし
    ASSERT_FALSE(has_glyph(regular, japanese[0])) << "the interface faces drew Japanese already";
    const std::string merged = kiln::ui::merge_japanese_font(1.0f);
    EXPECT_NE(merged, "");
    for (ImFont* face : {regular, bold})
        for (ImWchar c : japanese) EXPECT_TRUE(has_glyph(face, c)) << std::hex << unsigned(c) << " from " << merged;
    std::string text = w.frame([] { ImGui::TextUnformatted("instala\xC3\xA7\xC3\xA3o \xE6\x97\xA5\xE6\x9C\xAC"); });
    EXPECT_NE(text.find("\xE6\x97\xA5"), std::string::npos);
}

TEST(UiToolkit, ScaleGrowsStyleAndFaces) {
    ui_test::Window w(320, 200, 2.0f);
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.WindowPadding.x, 28.0f);
    EXPECT_EQ(style.FramePadding.y, 12.0f);
    EXPECT_EQ(style.ScrollbarSize, 24.0f);
    EXPECT_EQ(kiln::ui::bold_font()->LegacySize, 36.0f);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0]->LegacySize, 36.0f);
    const ImVec4 nav = style.Colors[ImGuiCol_NavCursor];
    EXPECT_EQ(nav.x, kiln::ui::kYellow.x);
    EXPECT_EQ(nav.z, kiln::ui::kYellow.z);
    EXPECT_NEAR(style.Colors[ImGuiCol_WindowBg].z, 31 / 255.0f, 1e-6);
}

// The overlay lays the UI out in output pixels inside the presentation rectangle: a 20-pixel
// box at the UI's origin lands at the rectangle's corner at 20 output pixels, whatever the fit.
TEST(UiToolkit, OverlayFrameDrawsInOutputPixelsInsideThePresentation) {
    ui_test::Window w(1024, 640);
    auto draw_box = [&] {
        kiln::ui::begin_overlay_frame(w.renderer);
        ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(20, 20), IM_COL32(255, 0, 0, 255));
        SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
        SDL_RenderClear(w.renderer);
        kiln::ui::end_overlay_frame(w.renderer);
    };

    // No logical presentation: the platform backend's display size stays, fit 1.
    kiln::ui::g_overlay_fit = 7.0f;
    draw_box();
    EXPECT_EQ(kiln::ui::g_overlay_fit, 1.0f);
    EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 1024.0f);
    EXPECT_EQ(ImGui::GetIO().DisplaySize.y, 640.0f);
    EXPECT_EQ(render_scale(w.renderer), 1.0f);
    EXPECT_EQ(w.pixel(10, 10).r, 255);
    EXPECT_EQ(w.pixel(30, 10).r, 0);

    // 256 x 192 letterboxed into 1024 x 640: a rectangle of 853 x 640 from x 85, fit 853/256.
    ASSERT_TRUE(SDL_SetRenderLogicalPresentation(w.renderer, 256, 192, SDL_LOGICAL_PRESENTATION_LETTERBOX));
    draw_box();
    EXPECT_NEAR(kiln::ui::g_overlay_fit, 853.0f / 256.0f, 1e-4);
    EXPECT_NEAR(ImGui::GetIO().DisplaySize.x, 853.0f, 0.01);
    EXPECT_NEAR(ImGui::GetIO().DisplaySize.y, 640.0f, 0.01);
    EXPECT_EQ(ImGui::GetIO().DisplayFramebufferScale.x, 1.0f);
    EXPECT_EQ(render_scale(w.renderer), 1.0f);

    // The mouse is in window pixels; the overlay sees it from the rectangle's corner (ImGui keeps
    // whole mouse pixels, the corner may sit between two).
    SDL_FRect rect{};
    ASSERT_TRUE(SDL_GetRenderLogicalPresentationRect(w.renderer, &rect));
    ImGui::GetIO().AddMousePosEvent(rect.x + 10, rect.y + 30);
    kiln::ui::begin_overlay_frame(w.renderer);
    EXPECT_NEAR(ImGui::GetIO().MousePos.x, 10.0f, 1.0);
    EXPECT_NEAR(ImGui::GetIO().MousePos.y, 30.0f, 1.0);
    kiln::ui::end_overlay_frame(w.renderer);
    draw_box();
    EXPECT_NEAR(ImGui::GetIO().MousePos.x, 10.0f, 1.0) << "a still mouse keeps its place";

    ASSERT_TRUE(SDL_SetRenderLogicalPresentation(w.renderer, 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED));
    EXPECT_EQ(w.pixel(80, 10).r, 0);    // left bar
    EXPECT_EQ(w.pixel(90, 10).r, 255);  // inside the box
    EXPECT_EQ(w.pixel(103, 18).r, 255);
    EXPECT_EQ(w.pixel(110, 10).r, 0);   // a box scaled by the fit would reach x 152
    EXPECT_EQ(w.pixel(90, 25).r, 0);
}

// A press and a move in one frame: ImGui keeps the move for the next frame, and it must reach
// the overlay shifted once, so the pointer stays on the button and the release clicks it.
TEST(UiToolkit, OverlayMouseEventsKeptForALaterFrameMoveOnce) {
    ui_test::Window w(1024, 640);
    ASSERT_TRUE(SDL_SetRenderLogicalPresentation(w.renderer, 256, 192, SDL_LOGICAL_PRESENTATION_LETTERBOX));
    SDL_FRect rect{};
    ASSERT_TRUE(SDL_GetRenderLogicalPresentationRect(w.renderer, &rect));
    ASSERT_GT(rect.x, 50.0f);
    int clicks = 0;
    auto frame = [&] {
        kiln::ui::begin_overlay_frame(w.renderer);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("overlay", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::SetCursorScreenPos(ImVec2(100, 100));
        if (ImGui::Button("press", ImVec2(40, 40))) ++clicks;
        ImGui::End();
        kiln::ui::end_overlay_frame(w.renderer);
    };
    const SDL_WindowID id = SDL_GetWindowID(w.window);
    auto send = [&](float x, float y, int button) {
        SDL_Event e = ui_test::mouse_event(id, rect.x + x, rect.y + y, button);
        kiln::ui::process_event(e);
    };
    send(103, 110, -1);
    frame();
    frame();  // an item takes a press once it was hovered in the frame before
    send(103, 110, 1);
    send(120, 125, -1);  // kept for the next frame
    frame();
    EXPECT_NEAR(ImGui::GetIO().MousePos.x, 103.0f, 1.0);
    EXPECT_TRUE(ImGui::IsMouseDown(ImGuiMouseButton_Left));
    frame();
    EXPECT_NEAR(ImGui::GetIO().MousePos.x, 120.0f, 1.0);
    EXPECT_NEAR(ImGui::GetIO().MousePos.y, 125.0f, 1.0);
    send(120, 125, 0);
    frame();
    frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_NEAR(ImGui::GetIO().MousePos.x, 120.0f, 1.0) << "a still mouse keeps its place";
}
