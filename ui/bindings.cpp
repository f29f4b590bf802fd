// Binding capture and the binding tables of the Controls and Shortcuts pages.
#include "kiln/ui/bindings.h"

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "bindings_table.h"
#include "capture_frames.h"
#include "kiln/config.h"
#include "kiln/language.h"
#include "kiln/ui.h"
#include "settings_blocks.h"

namespace kiln::ui {

namespace {

// The single capture in progress. bindings_page starts it, capture_event finishes it through
// bind_input, capture_dialog draws it and records drawn_frame, and capture_frame_end drops it when
// a frame passes without the dialog.
struct Capture {
    bool active = false;
    bool gamepad = false;  // for [gamepad], else [keyboard]
    bool add = false;      // add to the current names instead of replacing them
    std::string key;
    std::string label;  // in the language of the moment the capture began
    // started_frame spares the frame of the click, in case the dialog is first drawn only on the
    // next one.
    int started_frame = -1;
    int drawn_frame = -1;  // the last frame that drew the dialog
};

Capture g_capture;
// The section the binding table shows, [gamepad] when true. A new capture takes its mode from it.
bool g_gamepad_view = false;
// The platform backend reads the gamepad itself each frame; from the start of a capture until
// its inputs are released, the presses it reports are kept from ImGui.
bool g_pad_held = false;

// Whichever way round the player holds it, SDL's buttons 0..3 are the face buttons by position.
const char* const kFaceNames[4] = {"south", "east", "west", "north"};

struct PadName {
    const char* key;
    const char* en;
    const char* pt;
};

// Tooltip text for the face-position names; the keys match kFaceNames and are compared without
// regard to case.
const PadName kNames[4] = {
    {"south", "bottom button (A on Xbox, B on Nintendo)", "botão de baixo (A no Xbox, B no Nintendo)"},
    {"east", "right button (B on Xbox, A on Nintendo)", "botão da direita (B no Xbox, A no Nintendo)"},
    {"west", "left button (X on Xbox, Y on Nintendo)", "botão da esquerda (X no Xbox, Y no Nintendo)"},
    {"north", "top button (Y on Xbox, X on Nintendo)", "botão de cima (Y no Xbox, X no Nintendo)"},
};

// An axis counts only when pushed well past its dead zone.
constexpr int kAxisThreshold = 20000;

const char* section_of(bool gamepad) { return gamepad ? "gamepad" : "keyboard"; }

// The capture ends before the config is looked at, so it stops even without a config. In add mode,
// a name already present, compared without case, leaves the value as it was. Otherwise it is
// appended: current "Space" plus "Return" gives "Space, Return". An empty current value becomes
// the name alone.
void bind_input(const std::string& name) {
    g_capture.active = false;
    Config* config = panel_config();
    if (!config) return;
    const char* section = section_of(g_capture.gamepad);
    std::string value = name;
    if (g_capture.add) {
        std::string current = config->get(section, g_capture.key);
        bool present = false;
        for (const std::string& existing : split(current))
            if (SDL_strcasecmp(existing.c_str(), name.c_str()) == 0) present = true;
        if (present)
            value = current;
        else if (!current.empty())
            value = current + ", " + name;
    }
    set(section, g_capture.key.c_str(), value);
}

// "a: description" lines for the face-position names of a gamepad value.
std::string describe_pad(const std::string& value) {
    // Gamepad names other than the four face positions, such as axes, add no line; an empty result
    // means there is nothing to describe.
    std::string lines;
    for (const std::string& name : split(value)) {
        for (const PadName& pad : kNames) {
            if (SDL_strcasecmp(name.c_str(), pad.key) != 0) continue;
            if (!lines.empty()) lines += "\n";
            lines += name + ": " + tr(pad.en, pad.pt);
        }
    }
    return lines;
}

// The button for the view already shown is drawn in the accent colours and returns false even when
// clicked, so only a switch counts.
bool view_button(const char* label, bool current) {
    if (current) {
        ImGui::PushStyleColor(ImGuiCol_Button, kAccent);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kAccentHover);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, kAccentActive);
    }
    bool clicked = ImGui::Button(label, ImVec2(7 * ImGui::GetFontSize(), 0));
    if (current) ImGui::PopStyleColor(3);
    return clicked && !current;
}

}  // namespace

bool capturing() { return g_capture.active; }

// Only gamepad key-down events are erased from ImGui's input queue, and i stays put after an erase
// because the next event moves into its slot. g_pad_held clears on the first frame with no such
// press and no capture active, so the press that ends a capture never reaches ImGui.
void capture_frame_start() {
    if (!g_pad_held) return;
    bool pressed = false;
    ImVector<ImGuiInputEvent>& queue = ImGui::GetCurrentContext()->InputEventsQueue;
    for (int i = 0; i < queue.Size;) {
        const ImGuiInputEvent& e = queue[i];
        if (e.Type == ImGuiInputEventType_Key && ImGui::IsGamepadKey(e.Key.Key) && e.Key.Down) {
            pressed = true;  // queued again next frame while still held: ImGui keeps it up
            queue.erase(queue.Data + i);
        } else {
            ++i;
        }
    }
    if (!pressed && !g_capture.active) g_pad_held = false;
}

void capture_frame_end() {
    const int frame = ImGui::GetFrameCount();
    // A capture whose dialog was neither drawn this frame nor begun in it is abandoned, for
    // example when the panel closed.
    if (g_capture.active && g_capture.drawn_frame != frame && g_capture.started_frame != frame)
        g_capture.active = false;
}

void capture_event(const SDL_Event& event) {
    if (!g_capture.active) return;
    switch (event.type) {
    case SDL_EVENT_KEY_DOWN: {
        // Key repeats are ignored so that holding a key does not rebind it over and over.
        if (event.key.repeat) return;
        // Escape cancels in both modes, so Escape itself can never be captured as a keyboard
        // binding.
        if (event.key.key == SDLK_ESCAPE) {
            g_capture.active = false;
            return;
        }
        if (g_capture.gamepad) return;
        const char* name = SDL_GetKeyName(event.key.key);
        // A key SDL cannot name would otherwise wipe the binding, and so would the comma key:
        // its name "," is the separator of the value.
        if (name && *name && !SDL_strchr(name, ',')) bind_input(name);
        return;
    }
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN: {
        if (!g_capture.gamepad) return;
        int button = event.gbutton.button;
        // Buttons 0..3 get the position names of kFaceNames; every other button takes SDL's own
        // name.
        const char* name = button < 4 ? kFaceNames[button]
                                      : SDL_GetGamepadStringForButton(static_cast<SDL_GamepadButton>(button));
        if (name && *name) bind_input(name);
        return;
    }
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
        if (!g_capture.gamepad) return;
        int value = event.gaxis.value;
        // SDL axis values run from -32768 to 32767, so motion within ±20000 is ignored.
        if (value <= kAxisThreshold && value >= -kAxisThreshold) return;
        const char* axis = SDL_GetGamepadStringForAxis(static_cast<SDL_GamepadAxis>(event.gaxis.axis));
        if (!axis || !*axis) return;
        std::string name = axis;
        bool trigger = event.gaxis.axis == SDL_GAMEPAD_AXIS_LEFT_TRIGGER ||
                       event.gaxis.axis == SDL_GAMEPAD_AXIS_RIGHT_TRIGGER;
        // Sticks get a direction: "leftx" pushed to the positive side becomes "leftx+". Triggers
        // move in one direction only and keep the bare name.
        if (!trigger) name += value > 0 ? "+" : "-";
        bind_input(name);
        return;
    }
    default:
        return;
    }
}

void bindings_page(const char* id, const ActionInfo* rows, int count) {
    ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, style.ItemSpacing.y));
    if (view_button(tr("Keyboard", "Teclado"), !g_gamepad_view)) g_gamepad_view = false;
    ImGui::SameLine();
    if (view_button(tr("Controller", "Controle"), g_gamepad_view)) g_gamepad_view = true;
    ImGui::PopStyleVar();

    const char* hint = tr("Click an action to change it.", "Clique numa ação para trocar.");
    // The hint goes on the buttons' line only if it fits after them plus one item spacing;
    // otherwise it wraps to its own line.
    float right_of_buttons = ImGui::GetItemRectMax().x;
    float line_end = ImGui::GetContentRegionAvail().x + ImGui::GetCursorScreenPos().x;
    if (line_end >= ImGui::CalcTextSize(hint).x + right_of_buttons + style.ItemSpacing.x) {
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
    }
    ImGui::TextDisabled("%s", hint);
    ImGui::Spacing();

    // The spacing style was already popped, so returning here leaves the ImGui stacks balanced.
    if (!begin_settings_table(id)) return;
    const char* section = section_of(g_gamepad_view);
    Config* config = panel_config();
    for (int i = 0; i < count; ++i) {
        const ActionInfo& action = rows[i];
        const char* label = tr(action.en, action.pt);
        row(label, nullptr);
        std::string value = config ? config->get(section, action.key) : std::string();
        // Pushing both section and key keeps a row's button ID distinct between the keyboard and
        // controller views.
        ImGui::PushID(section);
        ImGui::PushID(action.key);
        ImGui::PushStyleVar(ImGuiStyleVar_ButtonTextAlign, ImVec2(0, 0.5f));
        std::string text = pretty_list(value);
        bool none = text.empty();
        if (none) {
            text = tr("(none)", "(nenhuma)");
            ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
        }
        // A click starts a fresh capture with add reset to false. Setting g_pad_held makes
        // capture_frame_start hold gamepad presses back from ImGui from the next frame on.
        if (ImGui::Button(text.c_str(), ImVec2(-FLT_MIN, 0))) {
            g_capture.active = true;
            g_capture.gamepad = g_gamepad_view;
            g_capture.add = false;
            g_capture.key = action.key;
            g_capture.label = label;
            g_capture.started_frame = ImGui::GetFrameCount();
            g_pad_held = true;
        }
        if (none) ImGui::PopStyleColor();
        if (ImGui::IsItemHovered()) {
            const char* change = tr("Click to change", "Clique para trocar");
            // On the keyboard view, or with no face-position names, the tooltip shows only the
            // "Click to change" line.
            std::string lines = g_gamepad_view ? describe_pad(value) : std::string();
            if (lines.empty())
                ImGui::SetTooltip("%s", change);
            else
                ImGui::SetTooltip("%s\n\n%s", lines.c_str(), change);
        }
        ImGui::PopStyleVar();
        ImGui::PopID();
        ImGui::PopID();
    }
    ImGui::EndTable();
}

// The panel must call this every frame, whether or not a capture runs. drawn_frame is updated even
// when the popup is closed, which is what keeps capture_frame_end from ending a capture that is
// still being drawn.
void capture_dialog() {
    // One identifier in both languages, so switching language never loses the popup.
    const char* popup = "Capturar";
    g_capture.drawn_frame = ImGui::GetFrameCount();
    // Opening only when the popup is not already open means the same open popup carries over from
    // frame to frame.
    if (g_capture.active && !ImGui::IsPopupOpen(popup)) ImGui::OpenPopup(popup);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(20 * ImGui::GetFontSize(), 0), ImVec2(FLT_MAX, FLT_MAX));
    if (!ImGui::BeginPopupModal(popup, nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_AlwaysAutoResize))
        return;
    const char* section = section_of(g_capture.gamepad);
    Config* config = panel_config();
    std::string current = config ? config->get(section, g_capture.key) : std::string();

    ImGui::TextDisabled("%s  ·  %s", g_capture.gamepad ? tr("Controller", "Controle") : tr("Keyboard", "Teclado"),
                        g_capture.label.c_str());
    ImGui::Spacing();
    ImGui::PushFont(nullptr, ImGui::GetStyle().FontSizeBase * 1.25f);
    ImGui::TextUnformatted(g_capture.gamepad ? tr("Press a button or move an axis", "Aperte um botão ou mova um eixo")
                                             : tr("Press a key", "Aperte uma tecla"));
    ImGui::PopFont();
    ImGui::Spacing();
    std::string shown = pretty_list(current);
    ImGui::TextDisabled("%s %s", tr("Current:", "Atual:"), shown.empty() ? tr("(none)", "(nenhuma)") : shown.c_str());
    // The checkbox writes g_capture.add directly, so the choice applies to the input that
    // bind_input receives next.
    ImGui::Checkbox(tr("Keep the current ones and add this one", "Manter as atuais e adicionar esta"), &g_capture.add);
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button(tr("Remove all", "Remover todas"))) {
        g_capture.active = false;
        set(section, g_capture.key.c_str(), "");
    }
    ImGui::SameLine();
    if (ImGui::Button(tr("Cancel (Esc)", "Cancelar (Esc)"))) g_capture.active = false;
    // Closes the popup whenever the capture has ended, whether by these buttons this frame or by
    // capture_event or Escape since the last frame.
    if (!g_capture.active) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace kiln::ui
