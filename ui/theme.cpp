// The shared look: ImGui's dark preset with our sizes and the blue accent palette.
#include "kiln/ui.h"
#include "look.h"

namespace kiln::ui {
namespace {

// White at a low alpha lightens whatever lies beneath it; the frame, button and scrollbar colours
// below use it.
constexpr ImVec4 white(float alpha) { return ImVec4(1.0f, 1.0f, 1.0f, alpha); }
// Keeps a colour's red, green and blue and replaces only its alpha.
constexpr ImVec4 with_alpha(const ImVec4& c, float alpha) { return ImVec4(c.x, c.y, c.z, alpha); }

}  // namespace

// Starts from ImGui's dark colours, sets the sizes in unscaled pixels, and overrides the colours.
// ScaleAllSizes runs last, so every size above is multiplied once by scale; with scale 1.5,
// WindowPadding becomes 21 by 21 and FrameRounding 9.
void apply_theme(float scale) {
    ImGui::StyleColorsDark();
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowPadding = ImVec2(14, 14);
    s.WindowRounding = 8;
    s.WindowBorderSize = 0;
    s.ChildRounding = 6;
    s.PopupRounding = 8;
    s.PopupBorderSize = 1;
    s.FramePadding = ImVec2(10, 6);
    s.FrameRounding = 6;
    s.ItemSpacing = ImVec2(10, 8);
    s.CellPadding = ImVec2(8, 6);
    s.ScrollbarSize = 12;
    s.ScrollbarRounding = 4;
    s.GrabRounding = 4;
    s.TabRounding = 6;

    // Colours are not touched by ScaleAllSizes.
    ImVec4* c = s.Colors;
    c[ImGuiCol_Text] = ImVec4(0.95f, 0.96f, 1.00f, 1.00f);
    c[ImGuiCol_TextDisabled] = ImVec4(0.66f, 0.71f, 0.85f, 1.00f);
    // Packed in ImGui's A-B-G-R order: red 0x0B, green 0x0E, blue 0x1F, fully opaque.
    c[ImGuiCol_WindowBg] = ImGui::ColorConvertU32ToFloat4(0xFF1F0E0B);
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = ImVec4(0.08f, 0.10f, 0.21f, 1.00f);
    c[ImGuiCol_Border] = with_alpha(kAccent, 0.35f);
    // Idle, hovered and active raise the alpha step by step (0.06, 0.10, 0.14), so each state is a
    // little brighter over the same background.
    c[ImGuiCol_FrameBg] = white(0.06f);
    c[ImGuiCol_FrameBgHovered] = white(0.10f);
    c[ImGuiCol_FrameBgActive] = white(0.14f);
    c[ImGuiCol_ScrollbarGrab] = white(0.14f);
    c[ImGuiCol_ScrollbarGrabHovered] = white(0.22f);
    c[ImGuiCol_ScrollbarGrabActive] = kAccent;
    c[ImGuiCol_CheckMark] = kAccentHover;
    c[ImGuiCol_SliderGrab] = kAccentHover;
    c[ImGuiCol_SliderGrabActive] = kAccent;
    c[ImGuiCol_Button] = white(0.07f);
    c[ImGuiCol_ButtonHovered] = white(0.13f);
    c[ImGuiCol_ButtonActive] = white(0.18f);
    c[ImGuiCol_Header] = with_alpha(kAccent, 0.55f);
    c[ImGuiCol_HeaderHovered] = white(0.08f);
    c[ImGuiCol_HeaderActive] = with_alpha(kAccent, 0.70f);
    c[ImGuiCol_Separator] = white(0.08f);
    c[ImGuiCol_Tab] = white(0.04f);
    c[ImGuiCol_TabHovered] = white(0.12f);
    c[ImGuiCol_TabSelected] = kAccentActive;
    c[ImGuiCol_TabSelectedOverline] = kAccentHover;
    c[ImGuiCol_PlotHistogram] = kAccentHover;
    c[ImGuiCol_TableHeaderBg] = ImVec4(0.19f, 0.22f, 0.67f, 0.45f);
    c[ImGuiCol_TableBorderStrong] = with_alpha(kAccent, 0.40f);
    c[ImGuiCol_TableBorderLight] = with_alpha(kAccent, 0.18f);
    c[ImGuiCol_TableRowBgAlt] = with_alpha(kAccent, 0.07f);
    c[ImGuiCol_TextSelectedBg] = with_alpha(kAccent, 0.45f);
    // Keyboard and gamepad navigation are both enabled in init, and this colour marks the focused
    // item for them.
    c[ImGuiCol_NavCursor] = kYellow;
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.55f);

    s.ScaleAllSizes(scale);
}

}  // namespace kiln::ui
