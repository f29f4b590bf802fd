// The Audio, Controls, Shortcuts and Launcher pages of the settings panel.
#include <string>

#include "bindings_table.h"
#include "kiln/language.h"
#include "settings_blocks.h"
#include "settings_panel_state.h"

namespace kiln::ui {

namespace {

// The only lengths the combo offers; a stored value in the 5..120 range that is not listed shows
// in the preview with no item marked.
constexpr int kRewindSeconds[] = {10, 20, 30, 60, 120};

// Falls back to lo when no config is loaded.
int stored_int(const char* section, const char* key, int lo, int hi) {
    Config* config = panel_config();
    return config ? config->get_int(section, key, lo, hi) : lo;
}

// False when no config is loaded.
bool stored_bool(const char* section, const char* key) {
    Config* config = panel_config();
    return config && config->get_bool(section, key);
}

// A combo of 2× to 10×; picking one saves it at once, and the preview reads the value back with
// the same 2..10 range.
void fast_forward_row() {
    row(tr("Fast-forward speed", "Velocidade ao acelerar"),
        tr("If the processor cannot keep up, it goes as fast as it can.",
           "Se o processador não aguentar, vai o mais rápido que ele conseguir."));
    int speed = stored_int("game", "fast_forward_speed", 2, 10);
    std::string preview = std::to_string(speed) + "×";
    if (ImGui::BeginCombo("##ffspeed", preview.c_str())) {
        for (int n = 2; n <= 10; ++n) {
            std::string item = std::to_string(n) + "×";
            if (ImGui::Selectable(item.c_str(), n == speed)) set("game", "fast_forward_speed", std::to_string(n));
        }
        ImGui::EndCombo();
    }
}

void rewind_seconds_row() {
    row(tr("How far back", "Quanto dá para voltar"), tr("More time uses more memory.", "Mais tempo usa mais memória."));
    const char* unit = tr(" seconds", " segundos");
    int seconds = stored_int("game", "rewind_seconds", 5, 120);
    std::string preview = std::to_string(seconds) + unit;
    if (ImGui::BeginCombo("##rewind", preview.c_str())) {
        // Items come only from kRewindSeconds, so choosing always stores one of those five
        // lengths.
        for (int n : kRewindSeconds) {
            std::string item = std::to_string(n) + unit;
            if (ImGui::Selectable(item.c_str(), n == seconds)) set("game", "rewind_seconds", std::to_string(n));
        }
        ImGui::EndCombo();
    }
}

// Each language name stays in its own language, whatever the current one. A pick switches the
// interface language at once through set_language and also stores "pt" or "en" under ui/language.
// Index 1 is Portuguese and anything else is English.
void language_row() {
    row(tr("Language (Idioma)", "Idioma (Language)"),
        tr("Of the launcher and the pause menu. The game's own text does not change.",
           "Do launcher e do menu de pausa. O texto do jogo não muda."));
    static const char* const kNames[] = {"English", "Português (Brasil)"};
    // Taken from the language in effect, not from the config.
    int current = language() == Language::pt ? 1 : 0;
    if (ImGui::BeginCombo("##language", kNames[current])) {
        for (int i = 0; i < 2; ++i) {
            if (ImGui::Selectable(kNames[i], i == current)) {
                kiln::set_language(i == 1 ? Language::pt : Language::en);
                set("ui", "language", i == 1 ? "pt" : "en");
            }
        }
        ImGui::EndCombo();
    }
}

}  // namespace

// One volume slider from 0 to 100, saved when the drag ends.
void audio_page() {
    page_title(tr("Audio", "Áudio"));
    if (begin_settings_table("audio")) {
        row("Volume", nullptr);
        // SliderInt reads the shown text as a format, so "%%" prints as a single "%".
        slider_setting("##volume", "audio", "volume", 0, 100, [](int v) { return std::to_string(v) + "%%"; });
        ImGui::EndTable();
    }
}

void controls_page() {
    page_title(tr("Controls", "Controles"), tr("The DS buttons.", "Os botões do DS."));
    bindings_page("buttons", kButtons, 12);
}

void shortcuts_page() {
    page_title(tr("Shortcuts", "Atalhos"), tr("Extra features of the port.", "Funções extras do port."));
    if (begin_settings_table("speed")) {
        fast_forward_row();
        checkbox_row(tr("Rewind", "Voltar no tempo (rewind)"),
                     tr("Holding the shortcut takes the game back a few seconds.",
                        "Segurar o atalho volta o jogo alguns segundos."),
                     "game", "rewind");
        // Read after the checkbox above has been drawn, so turning rewind on shows the length row
        // in the same frame.
        if (stored_bool("game", "rewind")) rewind_seconds_row();
        // On this page the Discord checkbox appears only in game; launcher_page always shows it,
        // and both write the same ui/discord_presence key.
        if (panel_options().in_game)
            checkbox_row(tr("Discord presence", "Presença no Discord"), nullptr, "ui", "discord_presence");
        ImGui::EndTable();
    }
    ImGui::Spacing();
    bindings_page("shortcuts", kShortcuts, 14);
}

void launcher_page() {
    page_title("Launcher");
    if (begin_settings_table("launcher")) {
        language_row();
        checkbox_row(tr("Check for updates on start", "Procurar atualizações ao abrir"), nullptr, "launcher",
                     "check_updates");
        checkbox_row(tr("Close the launcher when the game starts", "Fechar o launcher ao abrir o jogo"), nullptr,
                     "launcher", "close_on_play");
        // Read after the close_on_play checkbox, so the dependent row appears or goes in the same
        // frame as the toggle.
        if (stored_bool("launcher", "close_on_play"))
            checkbox_row(tr("Do not reopen when the game closes", "Não reabrir ao fechar o jogo"), nullptr, "launcher",
                         "stay_closed");
        checkbox_row(tr("Discord presence", "Presença no Discord"), nullptr, "ui", "discord_presence");
        ImGui::EndTable();
    }
}

}  // namespace kiln::ui
