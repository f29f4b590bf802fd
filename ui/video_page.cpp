// The Video page of the settings panel.
#include "video_page.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <cstdio>
#include <string>

#include "kiln/config.h"
#include "kiln/language.h"
#include "kiln/ui/settings_panel.h"
#include "settings_blocks.h"

namespace kiln::ui {

namespace {

// One option of a combo: value is the text written to the config, the en and pt labels go through
// tr, and the notes are shown under the row by italic_note.
struct Choice {
    const char* value;  // as stored
    const char* en;
    const char* pt;
    const char* note_en;
    const char* note_pt;
};

// Like Choice, but beta also decides whether the anti-aliasing and upscaling rows are enabled and
// whether a BETA chip is drawn.
struct GraphicsApi {
    const char* value;
    const char* en;
    const char* pt;
    const char* note_en;
    const char* note_pt;
    bool beta;  // only the SDL_GPU back ends offer anti-aliasing and upscaling
};

// Index 0 is also what find_choice returns for a stored value that matches none.
const Choice kFilters[4] = {
    {"nearest", "Sharp (pixels)", "Nítido (pixels)",
     "Every pixel a crisp block; at uneven scales some come out bigger.",
     "Cada pixel vira um bloco nítido; em escalas não inteiras alguns saem maiores."},
    {"linear", "Smooth", "Suavizado", "Blends the pixels together; the whole picture gets soft.",
     "Mistura os pixels vizinhos; a imagem inteira fica macia."},
    {"sharp", "Sharp smooth", "Nítido suave", "Crisp pixels, all the same size, with only their borders smoothed.",
     "Pixels nítidos e todos do mesmo tamanho, só com as bordas suavizadas."},
    {"lcd", "LCD", "LCD", "Sharp smooth with the DS screen's grid over it.",
     "Nítido suave com a grade da tela do DS por cima."},
};

// Index 0, "auto", is the fallback in find_api.
const GraphicsApi kApis[5] = {
    {"auto", "Default", "Padrão", "Direct3D 11 on Windows, OpenGL on Linux. The most tested.",
     "Direct3D 11 no Windows, OpenGL no Linux. A mais testada.", false},
    {"d3d11", "Direct3D 11", "Direct3D 11", "The most compatible on Windows.", "A mais compatível no Windows.", false},
    {"d3d12", "Direct3D 12", "Direct3D 12", "Through SDL_GPU. Windows 10 and 11's own API.",
     "Pela SDL_GPU. A API do próprio Windows 10 e 11.", true},
    {"opengl", "OpenGL", "OpenGL", "Works on almost any video card.", "Funciona em quase todas as placas de vídeo.",
     false},
    {"vulkan", "Vulkan", "Vulkan", "Through SDL_GPU. Needs an up-to-date video driver.",
     "Pela SDL_GPU. Precisa de um driver de vídeo atualizado.", true},
};

const Choice kPostAa[3] = {
    {"off", "Off", "Desligado", "The 3D as the game draws it.", "O 3D do jeito que o jogo desenha."},
    {"fxaa", "FXAA", "FXAA", "Light; softens the whole 3D a little, the pixel art too.",
     "Leve; amolece um pouco o 3D inteiro, a pixel art também."},
    {"smaa", "SMAA", "SMAA",
     "Smooths the geometry's edges better and touches less of the rest; the pixel art also softens a little.",
     "Alisa melhor as bordas da geometria e mexe menos no resto; a pixel art também amolece um pouco."},
};

// beta_rows picks between these by comparing with "fsr1" directly, not through find_choice.
const Choice kUpscalers[2] = {
    {"off", "Off", "Desligado", "The scaling filter enlarges the 3D.", "O filtro de ampliação amplia o 3D."},
    {"fsr1", "AMD FSR 1", "AMD FSR 1",
     "With the 3D at 2× or 3× it looks close to much higher, without the processor cost; replaces the scaling "
     "filter on the 3D and may round the pixel art.",
     "Com o 3D em 2× ou 3× fica perto de bem mais alto, sem o custo no processador; substitui o filtro de "
     "ampliação no 3D e pode arredondar a pixel art."},
};

// Case-insensitive, so "Vulkan" stored in the file matches "vulkan".
bool same(const std::string& a, const char* b) { return SDL_strcasecmp(a.c_str(), b) == 0; }

// Index of the choice whose stored value matches, or 0.
template <int N>
int find_choice(const Choice (&choices)[N], const std::string& value) {
    // N is the array's own length, deduced by the template.
    for (int i = 0; i < N; ++i)
        if (same(value, choices[i].value)) return i;
    return 0;
}

int find_api(const std::string& value) {
    // Checked in this order; anything else, a missing value too, is the default.
    for (int i : {4, 3, 2, 1})
        if (same(value, kApis[i].value)) return i;
    // "auto" is never compared; it also ends up here, as index 0.
    return 0;
}

// A combo over choices; returns the chosen index or -1.
template <int N>
int choice_combo(const char* id, const Choice (&choices)[N], int selected) {
    // Stays -1 when the combo is closed or nothing was clicked this frame.
    int chosen = -1;
    // The preview is the selected choice's label; selected must be a valid index into choices.
    if (ImGui::BeginCombo(id, tr(choices[selected].en, choices[selected].pt))) {
        for (int i = 0; i < N; ++i)
            if (ImGui::Selectable(tr(choices[i].en, choices[i].pt), i == selected)) chosen = i;
        ImGui::EndCombo();
    }
    return chosen;
}

// Two plain items; returns the chosen index or -1.
int pair_combo(const char* id, const char* first, const char* second, int selected) {
    int chosen = -1;
    // Any selected other than 0 previews the second item.
    if (ImGui::BeginCombo(id, selected == 0 ? first : second)) {
        if (ImGui::Selectable(first, selected == 0)) chosen = 0;
        if (ImGui::Selectable(second, selected == 1)) chosen = 1;
        ImGui::EndCombo();
    }
    return chosen;
}

// Example: n 1 gives the native label, and n 3 gives "3× (768×576)". The longest case, 10, needs
// well under 32 bytes even with the two-byte "×".
void resolution_label(int n, char (&out)[32]) {
    if (n == 1)
        std::snprintf(out, sizeof out, "%s", tr("1× (native)", "1× (nativa)"));
    else
        std::snprintf(out, sizeof out, "%d× (%d×%d)", n, 256 * n, 192 * n);
}

// The layout combo's index 0 is widescreen and 1 is stacked. wide is read before the combo, so
// after a change the rows below switch on the next frame. The side row appears only in the wide
// layout, and window size and integer scaling only in the stacked one.
void screen_rows(const Config& config, bool in_game) {
    bool wide = config.get_bool("video", "wide_layout");
    row("Layout", wide ? tr("Both screens in a corner and the bottom one enlarged beside them.",
                            "As duas telas num canto e a de baixo ampliada ao lado.")
                       : tr("One screen above the other, like on the DS.",
                            "As duas telas uma sobre a outra, como no DS."));
    int layout = pair_combo("##layout", tr("Widescreen (16:9)", "Tela larga (16:9)"),
                            tr("Stacked screens", "Telas empilhadas"), wide ? 0 : 1);
    if (layout >= 0) set("video", "wide_layout", layout == 0 ? "true" : "false");

    if (wide) {
        row(tr("Small screens", "Telas pequenas"),
            tr("Which side the two screens go on; the enlarged bottom screen takes the other.",
               "De que lado ficam as duas telas; a de baixo ampliada vai para o outro."));
        int side = pair_combo("##side", tr("On the left", "À esquerda"), tr("On the right", "À direita"),
                              same(config.get("video", "wide_side"), "right") ? 1 : 0);
        if (side >= 0) set("video", "wide_side", side == 0 ? "left" : "right");
    } else {
        row(tr("Window size", "Tamanho da janela"), nullptr);
        // The label's height is 384 per step, twice the 192 of resolution_label; for example, 2
        // gives "2× (512×768)".
        slider_setting("##scale", "video", "window_scale", 1, 6, [](int n) {
            char text[48];
            std::snprintf(text, sizeof text, "%d× (%d×%d)", n, 256 * n, 384 * n);
            return std::string(text);
        });
        checkbox_row(tr("Integer multiples only", "Só múltiplos inteiros"),
                     tr("Every pixel the same size; may leave black borders.",
                        "Pixels todos do mesmo tamanho; pode sobrar borda preta."),
                     "video", "integer_scale");
    }

    // Same key in both places; only the wording differs in game.
    checkbox_row(in_game ? tr("Fullscreen", "Tela cheia") : tr("Start in fullscreen", "Abrir em tela cheia"),
                 tr("The fullscreen shortcut also toggles it.", "O atalho de tela cheia também alterna."), "video",
                 "fullscreen");
}

void resolution_row(const Config& config) {
    row(tr("3D resolution", "Resolução do 3D"),
        tr("Higher is sharper and heavier. Above 4× it needs a processor with several cores.",
           "Mais alta fica mais nítida e pesa mais. Acima de 4× precisa de um processador com vários núcleos."));
    int r = config.get_int("video", "resolution_3d", 1, 10);
    char label[32];
    resolution_label(r, label);
    // One buffer serves the preview and every item, since each label is used during the call that
    // takes it.
    if (ImGui::BeginCombo("##res3d", label)) {
        for (int n = 1; n <= 10; ++n) {
            resolution_label(n, label);
            if (ImGui::Selectable(label, n == r)) set("video", "resolution_3d", std::to_string(n));
        }
        ImGui::EndCombo();
    }
}

void filter_row(const Config& config) {
    row(tr("Scaling filter", "Filtro de ampliação"),
        tr("How the screens are enlarged to the window.", "Como as telas são ampliadas até a janela."));
    int selected = find_choice(kFilters, config.get("video", "filter"));
    int chosen = choice_combo("##filter", kFilters, selected);
    if (chosen >= 0) {
        set("video", "filter", kFilters[chosen].value);
        // Updating selected makes the note below match the new pick in the same frame, not the
        // value read at the top.
        selected = chosen;
    }
    italic_note(tr(kFilters[selected].note_en, kFilters[selected].note_pt));
}

// The chip sits right after a label's text, beside the preview or an item of the list.
float chip_offset(const char* label) {
    // The label's width plus two inner spacings, so the chip starts a small gap after the text.
    return ImGui::CalcTextSize(label).x + 2 * ImGui::GetStyle().ItemInnerSpacing.x;
}

// The hint adds the renderer in use when one is given. The cursor position is taken before
// BeginCombo so the chip can be drawn over the closed combo's preview afterwards. A pick is stored
// only after the list is drawn, and the chip and note keep showing the API stored at the start of
// the frame until the next one.
void api_row(int current, const std::string& renderer) {
    std::string hint = tr("Takes effect when the game starts again.", "Vale quando o jogo abrir de novo.");
    if (!renderer.empty()) hint += std::string(" ") + tr("In use: ", "Em uso: ") + renderer;
    row(tr("Graphics API", "API gráfica"), hint.c_str());

    const ImGuiStyle& style = ImGui::GetStyle();
    const GraphicsApi& now = kApis[current];
    const char* preview = tr(now.en, now.pt);
    ImDrawList* list = ImGui::GetWindowDrawList();
    ImVec2 top_left = ImGui::GetCursorScreenPos();
    int chosen = -1;
    if (ImGui::BeginCombo("##api", preview)) {
        for (int i = 0; i < 5; ++i) {
            const char* label = tr(kApis[i].en, kApis[i].pt);
            if (ImGui::Selectable(label, i == current)) chosen = i;
            if (kApis[i].beta) {
                ImVec2 item = ImGui::GetItemRectMin();
                // Inside the open combo, GetWindowDrawList is the popup's list, so the chip lands
                // on that item's row.
                draw_chip(ImGui::GetWindowDrawList(),
                          ImVec2(item.x + chip_offset(label), item.y + style.ItemSpacing.y * 0.5f), "BETA");
            }
        }
        ImGui::EndCombo();
    }
    // list was taken before BeginCombo and belongs to the settings window; the frame padding puts
    // the chip beside the preview text.
    if (now.beta)
        draw_chip(list,
                  ImVec2(top_left.x + style.FramePadding.x + chip_offset(preview), top_left.y + style.FramePadding.y),
                  "BETA");
    if (chosen >= 0) {
        set("video", "api", kApis[chosen].value);
        // Runs after the api key is set, so the file holds the new API with both effects off
        // together.
        if (!kApis[chosen].beta) {
            // The other back ends have neither, so the game never starts with them on.
            set("video", "post_aa", "off");
            set("video", "upscaler", "off");
        }
    }
    italic_note(tr(now.note_en, now.note_pt));
}

// When the API is not a beta one, both combos are disabled and show Off whatever is stored, and
// one note names the APIs they need. When it is beta and the game runs on a renderer whose name
// does not start with "SDL_GPU", a further note says they apply only after a restart.
void beta_rows(const Config& config, bool beta, bool in_game, const std::string& renderer) {
    row("Anti-aliasing", tr("Smooths the jagged edges of the 3D; the HUD and the text stay as they are.",
                            "Suaviza os serrilhados do 3D; o HUD e os textos não mudam."));
    // A non-beta API forces index 0 so a stored effect is not shown as on.
    int aa = beta ? find_choice(kPostAa, config.get("video", "post_aa")) : 0;
    ImGui::BeginDisabled(!beta);
    int chosen = choice_combo("##post_aa", kPostAa, aa);
    ImGui::EndDisabled();
    if (chosen >= 0) {
        set("video", "post_aa", kPostAa[chosen].value);
        aa = chosen;
    }
    if (beta) italic_note(tr(kPostAa[aa].note_en, kPostAa[aa].note_pt));

    row(tr("3D upscaling", "Ampliação do 3D"),
        tr("Enlarges the 3D to the window size.", "Amplia o 3D até o tamanho da janela."));
    // Only a stored "fsr1" selects FSR; anything else shows Off.
    int up = beta && same(config.get("video", "upscaler"), "fsr1") ? 1 : 0;
    ImGui::BeginDisabled(!beta);
    chosen = choice_combo("##upscaler", kUpscalers, up);
    ImGui::EndDisabled();
    if (chosen >= 0) {
        set("video", "upscaler", kUpscalers[chosen].value);
        up = chosen;
    }
    if (beta) {
        italic_note(tr(kUpscalers[up].note_en, kUpscalers[up].note_pt));
        // rfind with position 0 tests whether the name starts with "SDL_GPU"; an empty name or
        // "OpenGL" shows the note.
        if (in_game && renderer.rfind("SDL_GPU", 0) != 0)
            italic_note(tr("They take effect when the game starts again, with the new graphics API.",
                           "Valem quando o jogo abrir de novo, com a nova API gráfica."));
    } else {
        italic_note(tr("Anti-aliasing and FSR 1 need Vulkan or Direct3D 12 in Graphics API.",
                       "Anti-aliasing e FSR 1 precisam de Vulkan ou Direct3D 12 na API gráfica."));
    }
}

}  // namespace

// Draws nothing without a config. The basic table comes first, then an Advanced header whose open
// state lives in ui/video_advanced. SetNextItemOpen with ImGuiCond_Always makes the stored value
// decide the header each frame, and a click that flips it is saved.
void video_page() {
    Config* config = panel_config();
    if (!config) return;
    const SettingsOptions& options = panel_options();
    page_title(tr("Video", "Vídeo"));

    if (begin_settings_table("video")) {
        screen_rows(*config, options.in_game);
        ImGui::EndTable();
    }
    ImGui::Spacing();

    bool advanced = config->get_bool("ui", "video_advanced");
    ImGui::SetNextItemOpen(advanced, ImGuiCond_Always);
    // "###video_advanced" keeps the header's id the same in both languages, so focus and the open
    // state follow it.
    std::string header = std::string(tr("Advanced settings", "Configurações avançadas")) + "###video_advanced";
    bool open = ImGui::CollapsingHeader(header.c_str());
    if (open != advanced) set("ui", "video_advanced", open ? "true" : "false");
    if (!open) return;

    if (begin_settings_table("video_advanced")) {
        resolution_row(*config);
        filter_row(*config);
        // Computed once for both calls, so a pick made in api_row reaches beta_rows on the next
        // frame.
        int current = find_api(config->get("video", "api"));
        api_row(current, options.renderer);
        beta_rows(*config, kApis[current].beta, options.in_game, options.renderer);
        ImGui::EndTable();
    }
}

}  // namespace kiln::ui
