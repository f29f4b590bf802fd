// Rows, controls and dialogs that the settings pages are built from.
#include <cmath>
#include <string>

#include "kiln/language.h"
#include "kiln/ui.h"
#include "settings_blocks.h"
#include "settings_panel_state.h"

namespace kiln::ui {

// Starts a table row with the label, and the optional hint wrapped in the disabled text colour, in
// column 0. In the two-column layout the caller's widget then goes into column 1; in the narrow
// layout it falls below the label in the same cell. It reads panel_state().narrow, so it only
// works inside a table opened by begin_settings_table.
void row(const char* label, const char* hint) {
    bool wide = !panel_state().narrow;
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    // Only in the wide layout, where the widget sits beside the label and both should share one
    // text line.
    if (wide) ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    if (hint) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("%s", hint);
        ImGui::PopStyleColor();
    }
    if (wide) ImGui::TableSetColumnIndex(1);
    // -FLT_MIN makes the next widget stretch to the right edge of its cell.
    ImGui::SetNextItemWidth(-FLT_MIN);
}

void checkbox_row(const char* label, const char* hint, const char* section, const char* key) {
    row(label, hint);
    Config* config = panel_config();
    // With no config loaded the box shows Off; a click still reaches set, which returns without
    // storing anything.
    bool value = config && config->get_bool(section, key);
    // Scopes the fixed "###value" id by the key, so two checkboxes in one table keep apart while
    // their visible On/Off text changes.
    ImGui::PushID(key);
    // One ID for both labels, so keyboard and gamepad focus stays on it after a toggle.
    std::string text = std::string(value ? tr("On", "Ligado") : tr("Off", "Desligado")) + "###value";
    // After a click, value already holds the new state, which is stored as "true" or "false" and
    // saved at once.
    if (ImGui::Checkbox(text.c_str(), &value))
        set(section, key, value ? "true" : "false");
    ImGui::PopID();
}

// During a drag the slider shows the static moving value instead of the stored one, and the
// setting is written only once, on release. The two statics are shared by every slider; the ImGui
// id in editing tells which slider owns them, and only one slider can be active at a time.
void slider_setting(const char* id, const char* section, const char* key, int lo, int hi,
                    const std::function<std::string(int)>& text) {
    static ImGuiID editing = 0;
    static int moving = 0;
    ImGuiID self = ImGui::GetID(id);
    Config* config = panel_config();
    // Example: dragging volume from 50 to 70 leaves the config at 50 until release; each frame
    // reads moving (70), so the grab does not jump back to 50.
    int value = editing == self ? moving : (config ? config->get_int(section, key, lo, hi) : lo);
    // The text is used as a printf-style format, which is why the volume lambda writes "%%" to
    // show one "%".
    std::string shown = text ? text(value) : std::to_string(value);
    // AlwaysClamp keeps Ctrl+click typed values inside lo..hi as well.
    ImGui::SliderInt(id, &value, lo, hi, shown.c_str(), ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::IsItemActive()) {
        editing = self;
        moving = value;
    } else if (editing == self) {
        editing = 0;
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) set(section, key, std::to_string(value));
}

// Shows a modal centred on the main viewport. Its title shows ok_label while its id comes from
// "###id". It returns true only on the frame OK is clicked.
bool confirm(const char* id, const char* message, const char* ok_label) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // ImGuiCond_Always re-centres it every frame; the 0.5 pivot puts the window's middle on the
    // viewport's centre.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    std::string name = std::string(ok_label) + "###" + id;
    // The modal's id is that of "###id", not of id: a popup opened as OpenPopup(id) is handed
    // over to it, so callers may open it either way.
    if (ImGui::IsPopupOpen(id)) ImGui::OpenPopup((std::string("###") + id).c_str());
    bool confirmed = false;
    if (ImGui::BeginPopupModal(name.c_str(), nullptr,
                               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(message);
        ImGui::Spacing();
        if (ImGui::Button(ok_label)) {
            confirmed = true;
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        // The button is the first operand, so it is drawn every frame. Escape or the gamepad's
        // right face button, through cancel_pressed, also cancels while the modal has focus, but
        // only when OK was not clicked this frame.
        const bool cancel = ImGui::Button(tr("Cancel", "Cancelar")) || (!confirmed && cancel_pressed());
        if (cancel) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    return confirmed;
}

// Draws a small rounded label onto list in the bold face at 0.62 of the base size. The pill is the
// text width plus one text height wide, which leaves half a height of padding on each side. It is
// 1.25 text heights tall, with fully round ends. Example: line_h 20 and a text height of 10 give
// pill_h 12.5, top = pos.y + 3.75, and text 1.25 below that.
void draw_chip(ImDrawList* list, ImVec2 pos, const char* text) {
    // Centred on the line of the text around the chip, measured before the small face is pushed.
    float line_h = ImGui::GetTextLineHeight();
    ImGui::PushFont(bold_font(), ImGui::GetStyle().FontSizeBase * 0.62f);
    ImVec2 size = ImGui::CalcTextSize(text);
    float w = size.x, h = size.y;
    float pill_h = 1.25f * h;
    float top = pos.y + (line_h - pill_h) * 0.5f;
    // The text colour 0xFFF03CD6, read in ImGui's A-B-G-R packing, is the same 214, 60, 240 at
    // full opacity.
    ImU32 fill = ImGui::GetColorU32(ImVec4(214 / 255.0f, 60 / 255.0f, 240 / 255.0f, 0.22f));
    list->AddRectFilled(ImVec2(pos.x, top), ImVec2(pos.x + w + h, top + pill_h), fill, pill_h * 0.5f);
    list->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(pos.x + h * 0.5f, top + (pill_h - h) * 0.5f),
                  0xFFF03CD6u, text);
    ImGui::PopFont();
}

void italic_note(const char* text) {
    ImGui::PushFont(nullptr, ImGui::GetStyle().FontSizeBase * 0.88f);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.80f, 0.84f, 0.94f, 1.00f));
    ImDrawList* list = ImGui::GetWindowDrawList();
    int first = list->VtxBuffer.Size;
    float top = ImGui::GetCursorScreenPos().y;
    float line_h = ImGui::GetTextLineHeight();
    ImGui::TextWrapped("%s", text);
    int count = list->VtxBuffer.Size - first;
    // Guards the division that finds each glyph's line.
    if (line_h > 0) {
        // Steps four vertices at a time, one glyph quad each; v[0] and v[2] are opposite corners,
        // so their mean is the quad's vertical middle.
        for (int q = first; q + 4 <= first + count; q += 4) {
            ImDrawVert* v = &list->VtxBuffer[q];
            float mid = (v[0].pos.y + v[2].pos.y) * 0.5f;
            float line = std::floor((mid - top) / line_h);
            float baseline = (line + 1) * line_h + top;
            for (int k = 0; k < 4; ++k) v[k].pos.x += 0.2f * (baseline - v[k].pos.y);
        }
    }
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void page_title(const char* text, const char* subtitle) {
    ImGui::PushFont(bold_font(), ImGui::GetStyle().FontSizeBase * 1.6f);
    ImGui::TextUnformatted(text);
    ImGui::PopFont();
    if (subtitle) ImGui::TextDisabled("%s", subtitle);
    ImGui::Spacing();
    ImGui::Spacing();
}

// Picks one column when the free width is under 22 font sizes (with a 16 px font, under 352 px)
// and stores that in the shared state for row to read. On false the table is not open and the
// caller must skip EndTable. The columns stretch in a 0.42 to 0.58 ratio.
bool begin_settings_table(const char* id) {
    PanelState& state = panel_state();
    state.narrow = ImGui::GetContentRegionAvail().x < 22.0f * ImGui::GetFontSize();
    int columns = state.narrow ? 1 : 2;
    if (!ImGui::BeginTable(id, columns, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_PadOuterX))
        return false;
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthStretch, 0.42f);
    if (!state.narrow) ImGui::TableSetupColumn("widget", ImGuiTableColumnFlags_WidthStretch, 0.58f);
    return true;
}

}  // namespace kiln::ui
