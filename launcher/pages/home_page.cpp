// Page 0: emblem and titles, the status of the installation or of the build job, the main and
// play menus, and the bottom row with the version, folder links and the language picker.
#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "build_lock.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/ui.h"
#include "kiln/visible_text.h"
#include "paths.h"
#include "readiness.h"
#include "saves.h"
#include "settings_store.h"
#include "shell.h"
#include "shell_state.h"
#include "update.h"
#include "version.h"

namespace launcher {
namespace {

constexpr ImU32 kBlue = IM_COL32(49, 115, 230, 255);
constexpr ImU32 kDarkBlue = IM_COL32(16, 74, 172, 255);
constexpr ImU32 kGold = IM_COL32(255, 210, 31, 255);
constexpr ImU32 kMagenta = IM_COL32(214, 60, 240, 255);

// The entry that opened the page shown, so that coming back focuses it again.
std::string g_opened_by;
bool g_left_by_entry = false;  // the last home frame ended on the page that entry opened
int g_home_frame = -1;         // ImGui frame of the last home frame
bool g_refocus = false;
bool g_build_elsewhere = false;  // another launcher's job holds the build lock (this frame)

// SDL reads the filter tables after the dialog call has returned.
SDL_DialogFileFilter g_dump_filters[2];
SDL_DialogFileFilter g_save_filters[2];

ImU32 with_alpha(ImU32 col, int alpha) { return (col & ~IM_COL32_A_MASK) | (ImU32(alpha) << IM_COL32_A_SHIFT); }

void draw_emblem() {
    ImVec2 o = ImGui::GetWindowPos();
    ImVec2 size = ImGui::GetWindowSize();
    float t = std::clamp(float((ImGui::GetTime() - shell().home_since) / 2.5), 0.0f, 1.0f);
    float slide = (1 - t) * (1 - t) * (1 - t) * 0.12f * size.x;
    float a = std::min(2.5f * t, 1.0f);
    auto col = [&](ImU32 c, float k) { return with_alpha(c, int(std::min(k * a, 1.0f) * 255)); };
    auto at = [&](float u, float v) { return ImVec2(o.x + u * size.x + slide, o.y + v * size.y); };
    ImDrawList* dl = ImGui::GetWindowDrawList();
    struct Quad {
        float p[8];
        ImU32 colour;
        float k;
    };
    static const Quad kQuads[] = {
        {{0.86f, -0.05f, 1.08f, -0.05f, 0.76f, 1.05f, 0.54f, 1.05f}, kBlue, 0.16f},
        {{1.12f, -0.05f, 1.42f, -0.05f, 1.1f, 1.05f, 0.8f, 1.05f}, kDarkBlue, 0.3f},
        {{0.8f, -0.05f, 0.81f, -0.05f, 0.49f, 1.05f, 0.48f, 1.05f}, kGold, 0.3f},
        {{1.09f, -0.05f, 1.096f, -0.05f, 0.776f, 1.05f, 0.77f, 1.05f}, kMagenta, 0.35f},
    };
    for (const Quad& q : kQuads) {
        ImVec2 pts[4];
        for (int i = 0; i < 4; ++i) pts[i] = at(q.p[2 * i], q.p[2 * i + 1]);
        dl->AddConvexPolyFilled(pts, 4, col(q.colour, q.k));
    }
    static const float kBolt[14] = {0.7432f, 0.08f,   0.8928f, 0.08f, 0.7908f, 0.4144f, 0.886f,
                                    0.4144f, 0.6208f, 0.96f,   0.7092f, 0.5376f, 0.614f, 0.5376f};
    ImVec2 bolt[7];
    for (int i = 0; i < 7; ++i) bolt[i] = at(kBolt[2 * i], kBolt[2 * i + 1]);
    dl->AddConcavePolyFilled(bolt, 7, col(kGold, 0.1f));
    dl->AddPolyline(bolt, 7, col(kGold, 0.35f), ImDrawFlags_Closed, 2.0f);
}

void draw_titles(float pad) {
    ImVec2 c = ImGui::GetCursorPos();
    float base = ImGui::GetStyle().FontSizeBase;
    ImGui::SetCursorPos(ImVec2(c.x + pad, c.y + 0.6f * pad));
    ImGui::BeginGroup();
    ImGui::PushFont(kiln::ui::bold_font(), base * 0.85f);
    ImGui::TextColored(ImColor(kGold), "R E C O M P I L E D");
    ImGui::PopFont();
    ImGui::PushFont(kiln::ui::bold_font(), base * 2.6f);
    ImGui::TextUnformatted("Velmora Kickoff");
    ImGui::SameLine();
    ImGui::TextColored(ImColor(kMagenta), "3");
    ImGui::PopFont();
    ImGui::PushFont(nullptr, base * 1.25f);
    ImGui::TextDisabled("Tarsel Challenge!! The Grumhorn");
    ImGui::PopFont();
    ImGui::EndGroup();
}

// One large menu entry; the label may carry an "##id" suffix.
bool menu_item(const char* label, const char* hint, ImU32 hint_colour, bool enabled) {
    ImGui::PushFont(kiln::ui::bold_font(), ImGui::GetStyle().FontSizeBase * 1.45f);
    float e = ImGui::GetFontSize();
    const char* shown_end = std::strstr(label, "##");
    if (!shown_end) shown_end = label + std::strlen(label);
    ImVec2 text = ImGui::CalcTextSize(label, shown_end);
    ImVec2 p = ImGui::GetCursorScreenPos();
    float width = std::max(ImGui::GetContentRegionAvail().x * 0.5f, 12 * e);
    float pad = 0.3f * e;
    float height = 2 * pad + text.y;

    ImGui::PushStyleColor(ImGuiCol_NavCursor, ImVec4(0, 0, 0, 0));
    ImGui::BeginDisabled(!enabled);
    bool pressed = ImGui::InvisibleButton(label, ImVec2(width, height), ImGuiButtonFlags_EnableNav);
    const ImGuiIO& io = ImGui::GetIO();
    const bool hovered = ImGui::IsItemHovered();
    if (hovered && enabled && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0) && !ImGui::IsItemFocused()) {
        // the mouse took over: keys go on from the entry under it, and one entry shows as chosen
        ImGui::SetFocusID(ImGui::GetItemID(), ImGui::GetCurrentWindow());
        ImGui::SetNavCursorVisible(false);
    }
    // while keys lead, the focused entry is the chosen one, wherever the mouse rests
    const bool keys = ImGui::GetCurrentContext()->NavCursorVisible;
    bool highlighted = enabled && (keys ? ImGui::IsItemFocused() : hovered);
    ImGui::EndDisabled();
    ImGui::PopStyleColor();

    ImDrawList* dl = ImGui::GetWindowDrawList();
    float mid = p.y + height / 2;
    if (highlighted) {
        ImU32 left = with_alpha(kBlue, 140), right = with_alpha(kBlue, 0);
        dl->AddRectFilledMultiColor(p, ImVec2(p.x + width, p.y + height), left, right, right, left);
        dl->AddRectFilled(p, ImVec2(p.x + 3, p.y + height), kGold);
        float xt = p.x + pad + 0.1f * e, v = 0.26f * e;
        dl->AddTriangleFilled(ImVec2(xt, mid - v), ImVec2(xt + 1.3f * v, mid), ImVec2(xt, mid + v), kGold);
    }
    ImVec4 text_col = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    text_col.w = enabled ? 0.82f : 0.3f;
    ImU32 label_col = highlighted ? IM_COL32_WHITE : ImGui::ColorConvertFloat4ToU32(text_col);
    float lx = p.x + pad + 0.8f * e + (highlighted ? 0.15f * e : 0.0f);
    dl->AddText(ImGui::GetFont(), e, ImVec2(lx, p.y + pad), label_col, label, shown_end);
    ImGui::PopFont();

    if (hint) {
        float size = ImGui::GetFontSize() * (enabled ? 1.0f : 0.9f);
        ImVec4 hc = hint_colour ? ImGui::ColorConvertU32ToFloat4(hint_colour)
                                : ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
        if (!hint_colour) hc.w = enabled ? 1.0f : 0.6f;
        ImVec2 hs = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, hint);
        dl->AddText(ImGui::GetFont(), size, ImVec2(lx + text.x + 0.6f * e, mid - hs.y / 2),
                    ImGui::ColorConvertFloat4ToU32(hc), hint);
    }
    return pressed;
}

void link_style_push() {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(0.6f * ImGui::GetStyle().FramePadding.x, ImGui::GetStyle().FramePadding.y));
}

void link_style_pop() {
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
}

bool link(const char* text, const char* tooltip) {
    link_style_push();
    bool clicked = ImGui::Button(text);
    link_style_pop();
    if (tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
    return clicked;
}

// Which dialog could not open (SDL gave no list: no dialog service on this system), so the page
// says what to do instead; SDL may call back on a thread of its own.
enum DialogFailure { kNoFailure, kDumpDialog, kSaveDialog };
std::atomic<int> g_dialog_failed{kNoFailure};

bool dialog_failed(const char* const* files, DialogFailure which) {
    if (files) return false;  // a list, possibly empty when the dialog was cancelled
    kiln::log_printf("[launcher] the file dialog could not open: %s\n", SDL_GetError());
    g_dialog_failed = which;
    return true;
}

void dump_chosen(void*, const char* const* files, int) {
    if (dialog_failed(files, kDumpDialog) || !files[0]) return;
    std::lock_guard<std::mutex> lock(shell().drop_mutex);
    shell().dropped = files[0];
}

void save_chosen(void*, const char* const* files, int) {
    if (dialog_failed(files, kSaveDialog) || !files[0]) return;
    std::lock_guard<std::mutex> lock(shell().drop_mutex);
    shell().dropped_save = files[0];
}

void choose_dump(SDL_Window* window) {
    g_dump_filters[0] = {kiln::tr("Nintendo DS dump (*.nds)", "Dump de Nintendo DS (*.nds)"), "nds"};
    g_dump_filters[1] = {kiln::tr("All files", "Todos os arquivos"), "*"};
    g_dialog_failed = kNoFailure;
    SDL_ShowOpenFileDialog(dump_chosen, nullptr, window, g_dump_filters, 2, nullptr, false);
}

void choose_save(SDL_Window* window) {
    g_save_filters[0] = {"Save (*.sav)", "sav"};
    g_save_filters[1] = {kiln::tr("All files", "Todos os arquivos"), "*"};
    g_dialog_failed = kNoFailure;
    SDL_ShowOpenFileDialog(save_chosen, nullptr, window, g_save_filters, 2, nullptr, false);
}

const char* dialog_failure_text() {
    switch (g_dialog_failed.load()) {
    case kDumpDialog:
        return kiln::tr("No file dialog can open on this system. Drag the dump (.nds) from your file manager and "
                        "drop it on this window instead.",
                        "Nenhuma janela de escolha de arquivos abre neste sistema. Arraste o dump (.nds) do seu "
                        "gerenciador de arquivos e solte-o nesta janela.");
    case kSaveDialog:
        return kiln::tr("No file dialog can open on this system. Drag the save (.sav) from your file manager and "
                        "drop it on this window instead.",
                        "Nenhuma janela de escolha de arquivos abre neste sistema. Arraste o save (.sav) do seu "
                        "gerenciador de arquivos e solte-o nesta janela.");
    default:
        return "";
    }
}

const char* readiness_text(int r) {
    switch (r) {
    case 0:
        return kiln::tr("This folder has no sdk/. Download the full release, or make the SDK with \"python3 "
                        "tools/build.py --sdk\" in a copy of the source code.",
                        "Esta pasta não tem sdk/. Baixe a versão completa, ou gere o SDK com \"python3 "
                        "tools/build.py --sdk\" numa cópia do código-fonte.");
    case 1:
        return kiln::tr("To play, the launcher needs a dump of YOUR cartridge (.nds, code TKVP, unmodified). It "
                        "checks the dump and compiles the game on this computer: nothing from the game comes with "
                        "the launcher. The first time, it also downloads the compiler (~190 MB) and takes a few "
                        "minutes.",
                        "Para jogar, o launcher precisa de um dump do SEU cartucho (.nds, código TKVP, sem "
                        "modificações). Ele confere o dump e compila o jogo neste computador: nada do jogo vem com "
                        "o launcher. Na primeira vez, ele também baixa o compilador (~190 MB) e leva alguns "
                        "minutos.");
    case 2: {
        std::error_code ec;  // a game built before is one for another version; else none was built yet
        if (std::filesystem::exists(kiln::fs_path(paths().game()), ec))
            return kiln::tr("The game needs to be compiled for this version of the launcher (it takes a few "
                            "minutes; the dump is not needed).",
                            "O jogo precisa ser compilado para esta versão do launcher (leva alguns minutos; o "
                            "dump não é necessário).");
        return kiln::tr("The game still needs to be compiled (it takes a few minutes; the dump is not needed).",
                        "O jogo ainda precisa ser compilado (leva alguns minutos; o dump não é necessário).");
    }
    default:
        return "";
    }
}

// The installation folder as the platform writes it, without the separator at its end.
std::string shown_folder() {
    std::string text = kiln::shown_path(paths().base);
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\') && text[text.size() - 2] != ':') text.pop_back();
    return kiln::visible_name(text);  // a name of the player's system, shown as the console shows it
}

// The folder on a line of its own: no full stop that reads as part of its name.
std::string read_only_text() {
    return kiln::tr("This folder cannot be written:\n", "Não é possível gravar nesta pasta:\n") + shown_folder() +
           kiln::tr("\nSettings, saves, mods and the game build will not be kept. Move the launcher's whole folder "
                    "to one you can write to (for example in Documents) and start it from there.",
                    "\nConfigurações, saves, mods e a compilação do jogo não serão guardados. Mova a pasta inteira "
                    "do launcher para uma em que você possa gravar (por exemplo em Documentos) e abra-o de lá.");
}

constexpr ImVec4 kAmber(1.0f, 0.78f, 0.3f, 1.0f);

// A note of the page: why the folder cannot be written, why no file dialog opened.
struct Note {
    const char* id;
    std::string text;
    ImVec4 colour;
};

void draw_note(const char* text, const ImVec4& colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

// A note in a box of its own beside the menu, where it reads whole; the height it took, or 0
// when the window leaves no room for it there.
float draw_note_beside(const char* id, const char* text, const ImVec4& colour, float x, float top, float width,
                       float bottom) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float wrap = width - 2 * style.WindowPadding.x;
    if (wrap < 10 * ImGui::GetFontSize()) return 0;
    const float height = ImGui::CalcTextSize(text, nullptr, false, wrap).y + 2 * style.WindowPadding.y;
    if (height > bottom - top) return 0;
    ImGui::SetCursorPos(ImVec2(x, top));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.043f, 0.055f, 0.12f, 0.92f));
    ImGui::BeginChild(id, ImVec2(width, height), ImGuiChildFlags_Borders, ImGuiWindowFlags_NoScrollbar);
    ImGui::PopStyleColor();
    draw_note(text, colour);
    ImGui::EndChild();
    return height;
}

// The job's log lines, kept at the bottom while they come; the job's mutex is held.
void draw_log(const Job& job, ImVec2 size, bool backdrop) {
    static size_t shown = 0;
    // beside the menu the log lies over the emblem: a background keeps it legible
    if (backdrop) ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.043f, 0.055f, 0.12f, 0.92f));
    ImGui::BeginChild("log", size, ImGuiChildFlags_Borders);
    if (backdrop) ImGui::PopStyleColor();
    bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    // wrapped: a compiler's long lines read whole
    ImGui::PushTextWrapPos(0.0f);
    for (const std::string& line : job.log) ImGui::TextUnformatted(kiln::visible_message(line).c_str());
    ImGui::PopTextWrapPos();
    if (job.log.size() != shown && at_bottom) ImGui::SetScrollHereY(1.0f);
    shown = job.log.size();
    ImGui::EndChild();
}

// log_here: an open Details shows the log below it; otherwise the caller shows it elsewhere.
// Returns whether Details is open.
// notes: the read-only and dialog notes that found no room beside the menu.
bool draw_status(bool running, bool log_here, const std::vector<Note>& notes) {
    Job& job = shell().job;
    for (const Note& note : notes) draw_note(note.text.c_str(), note.colour);
    if (job.running) {
        shell().game_failed = 0;  // the dump is being prepared again: the game's failure is old news
        g_dialog_failed = kNoFailure;
    } else if (const std::string failure = game_failure_text(); !failure.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.4f, 1.0f));
        ImGui::TextWrapped("%s", failure.c_str());
        ImGui::PopStyleColor();
    }
    if (!running && g_build_elsewhere) {
        ImGui::TextWrapped("%s", build_elsewhere_text().c_str());
        return false;
    }
    if (!running && !(job.done && job_result_shown())) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("%s", readiness_text(readiness()));
        ImGui::PopStyleColor();
        return false;
    }
    bool open = false;
    {
        std::lock_guard<std::mutex> lock(job.mutex);
        if (job.done && !job.ok) {
            // the final step is "Stopped: " and the reason: said once, in red, wrapped in the column
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.4f, 1.0f));
            ImGui::TextWrapped("%s", kiln::visible_message(job.step).c_str());
            ImGui::PopStyleColor();
        } else {
            ImGui::TextWrapped("%s", kiln::visible_message(shown_step(job)).c_str());
        }
        if (running) {
            if (job.progress >= 0)
                ImGui::ProgressBar(float(job.progress), ImVec2(-FLT_MIN, 0));
            else
                ImGui::ProgressBar(-1.0f * float(ImGui::GetTime()), ImVec2(-FLT_MIN, 0), "");
        } else if (const char* still = readiness_text(readiness()); *still) {
            // what the first entry of the menu does now, as before the job
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            ImGui::TextWrapped("%s", still);
            ImGui::PopStyleColor();
        }
        open = ImGui::CollapsingHeader(kiln::tr("Details###details", "Detalhes###details"));
        if (open && log_here) draw_log(job, ImVec2(-FLT_MIN, 160.0f), false);
    }
    // once asked, the job stops at once: the step says so until it has ended
    if (running && !job.cancel && ImGui::Button(kiln::tr("Cancel", "Cancelar"))) job.cancel = true;
    return open;
}

// A menu entry that shows a page.
void page_entry(const char* label, const char* hint, ImU32 hint_colour, int page) {
    if (g_refocus && g_opened_by == label) {
        ImGui::SetKeyboardFocusHere();
        g_refocus = false;
    }
    if (!menu_item(label, hint, hint_colour, true)) return;
    g_opened_by = label;
    g_left_by_entry = true;
    shell().screen = page;
}

void draw_menus(SDL_Window* window, int r) {
    Shell& s = shell();
    if (r != 3 || game_running()) s.play_menu = false;
    if (s.focus_menu) {
        if (ImGui::GetIO().NavVisible) ImGui::SetKeyboardFocusHere();
        s.focus_menu = false;
    }
    if (s.play_menu) {
        if (menu_item(kiln::tr("New game", "Novo jogo"), nullptr, 0, true)) new_game_open();
        if (saves_loadable())
            page_entry(kiln::tr("Load game", "Carregar jogo"), nullptr, 0, kPageLoad);
        else
            menu_item(kiln::tr("Load game", "Carregar jogo"),
                      kiln::tr("no saves found in the saves folder", "nenhum save encontrado na pasta saves"), 0, false);
        if (menu_item(kiln::tr("Import save", "Importar save"),
                      kiln::tr("(.sav) or drag it here", "(.sav) ou arraste para cá"), 0, true))
            choose_save(window);
        bool back = menu_item(kiln::tr("Back", "Voltar"), nullptr, 0, true);
        if (back_key_pressed()) back = true;
        if (back) {
            s.play_menu = false;
            s.focus_menu = true;
        }
        // the entries stand without spacing (home_page pushes it): the pop-up keeps the usual one
        const ImVec2 entries_spacing = ImGui::GetStyle().ItemSpacing;
        ImGui::PopStyleVar();
        const bool started = new_game_popup();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, entries_spacing);
        if (started) {
            s.play_menu = false;
            s.focus_menu = true;
            play(window);
        }
        return;
    }
    switch (r) {
    case 0:
        menu_item(kiln::tr("Play###main", "Jogar###main"), nullptr, 0, false);
        break;
    case 1:
    case 2:
        if (g_build_elsewhere) {
            menu_item(r == 1 ? kiln::tr("Choose the dump###main", "Escolher o dump###main")
                             : kiln::tr("Prepare the game###main", "Preparar o jogo###main"),
                      kiln::tr("another launcher is preparing it", "outro launcher está preparando"), 0, false);
        } else if (r == 1 && menu_item(kiln::tr("Choose the dump###main", "Escolher o dump###main"),
                                       kiln::tr("(.nds) or drag it here", "(.nds) ou arraste para cá"), 0, true)) {
            choose_dump(window);
        } else if (r == 2 && menu_item(kiln::tr("Prepare the game###main", "Preparar o jogo###main"), nullptr, 0, true)) {
            prepare_start(s.job, "");
        }
        break;
    default:
        if (game_running()) {
            menu_item(kiln::tr("Play###main", "Jogar###main"), kiln::tr("the game is running", "o jogo está aberto"), 0,
                      false);
        } else if (menu_item(kiln::tr("Play###main", "Jogar###main"), nullptr, 0, true)) {
            s.play_menu = true;
            s.focus_menu = true;
        }
        break;
    }
    ImGui::SetItemDefaultFocus();
    // shown, so that the first Enter, Space or A starts it and the first Down moves on from it
    if (ImGui::IsWindowAppearing()) ImGui::SetNavCursorVisible(true);
    page_entry("Mods", nullptr, 0, kPageMods);
    page_entry(kiln::tr("Achievements", "Conquistas"), nullptr, 0, kPageAchievements);
    page_entry(kiln::tr("Gallery", "Galeria"), nullptr, 0, kPageGallery);
    page_entry(kiln::tr("Settings", "Configurações"), nullptr, 0, kPageSettings);
    bool fresh = update_available();
    page_entry(kiln::tr("Updates", "Atualizações"), fresh ? kiln::tr("new version!", "versão nova!") : nullptr,
               fresh ? kMagenta : 0, kPageUpdates);
    if (menu_item(kiln::tr("Quit", "Sair"), nullptr, 0, true)) s.quit = true;
}

void draw_bottom_row(float cx, float pad, int r, bool idle) {
    Shell& s = shell();
    const ImGuiStyle& style = ImGui::GetStyle();
    float fs = ImGui::GetFontSize();
    ImGui::SetCursorPos(ImVec2(cx + pad - 0.6f * style.FramePadding.x,
                               ImGui::GetWindowHeight() - (ImGui::GetFrameHeight() + style.WindowPadding.y)));
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("v%s", kVersion);
    ImGui::SameLine(0, fs);
    link_style_push();
    if (ImGui::Button(kiln::tr("Game folder", "Pasta do jogo"))) open_folder(paths().base);
    link_style_pop();
    ImGui::SameLine(0, 0);
    // this window's own log, whatever name it took beside other launchers
    const std::string log_tip =
        kiln::tr("This window's log (", "O log desta janela (") + kiln::log_file_name() +
        kiln::tr("); its folder also keeps a log and a recording of each game session, and historico.txt with all "
                 "of them",
                 "); a pasta dele também guarda um log e uma gravação de cada sessão de jogo, e o historico.txt com "
                 "todas elas");
    if (link("Logs", log_tip.c_str())) {
        const std::string log = kiln::log_file_path();
        if (log.empty())
            open_folder(paths().base + "logs/");
        else
            show_path(log);
    }
    if (r == 3 && idle && !g_build_elsewhere) {
        ImGui::SameLine(0, 0);
        if (link(kiln::tr("Recompile", "Recompilar"), kiln::tr("Compiles the game again (for testing; normally not needed)",
                                                                "Compila o jogo de novo (para testes; normalmente não é preciso)")))
            prepare_start(s.job, "", true);
    }

    const char* label = "Language / Idioma";
    float combo_w = ImGui::CalcTextSize("Português (Brasil)").x + ImGui::GetFrameHeight() + 2 * style.FramePadding.x;
    ImGui::SameLine();
    float x = ImGui::GetCursorPosX();
    float right = x + ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorPosX(std::max(x, right - (ImGui::CalcTextSize(label).x + style.ItemInnerSpacing.x + combo_w)));
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%s", label);
    ImGui::SameLine(0, style.ItemInnerSpacing.x);
    ImGui::SetNextItemWidth(combo_w);
    static const char* const kNames[2] = {"English", "Português (Brasil)"};
    int current = kiln::language() == kiln::Language::pt ? 1 : 0;
    if (ImGui::BeginCombo("##language", kNames[current])) {
        for (int i = 0; i < 2; ++i) {
            if (ImGui::Selectable(kNames[i], i == current) && i != current) {
                kiln::set_language(i == 1 ? kiln::Language::pt : kiln::Language::en);
                settings_set("ui", "language", i == 1 ? "pt" : "en");
            }
        }
        ImGui::EndCombo();
    }
}

}  // namespace

void home_page(SDL_Window* window) {
    Shell& s = shell();
    const int frame = ImGui::GetFrameCount();
    if (frame <= g_home_frame) g_left_by_entry = false;  // a new ImGui context: a first showing
    if (g_home_frame != frame - 1) {  // back from a page
        g_refocus = g_left_by_entry;
        g_dialog_failed = kNoFailure;
    }
    g_home_frame = frame;
    {
        std::lock_guard<std::mutex> lock(s.drop_mutex);
        // a job that is still finishing counts as running
        // another launcher's build is not started beside: the status says why
        g_build_elsewhere = job_idle(s.job) && build_running_elsewhere();
        if (!s.dropped.empty() && job_idle(s.job)) {
            if (!g_build_elsewhere) prepare_start(s.job, s.dropped);
            s.dropped.clear();
        }
    }
    draw_emblem();
    const ImGuiStyle& style = ImGui::GetStyle();
    float fs = ImGui::GetFontSize();
    float pad = 1.6f * fs;
    ImVec2 c = ImGui::GetCursorPos();
    draw_titles(pad);

    int r = readiness();
    bool running = s.job.running;
    bool idle = job_idle(s.job);
    int lines = !idle ? 0 : (s.play_menu && r == 3) ? 4 : 7;
    float menu_h = lines * 1.6f * 1.45f * style.FontSizeBase * style.FontScaleMain;
    float menu_top = ImGui::GetWindowHeight() - (ImGui::GetFrameHeight() + style.WindowPadding.y) -
                     style.WindowPadding.y - menu_h - fs;
    float status_top = ImGui::GetCursorPosY() + fs;
    float space = menu_top - status_top;
    const float avail = ImGui::GetWindowWidth() - style.WindowPadding.x - c.x;
    const float menu_x = c.x + pad - 1.45f * 1.1f * fs;
    // A finished job's log does not fit above the menu (the default window size): its result stays
    // where the job showed it, and its log opens in the column beside the menu.
    const bool log_beside = idle && s.job.done && job_result_shown() && !g_build_elsewhere && space < 14 * fs;
    // the column beside the menu
    const float menu_w = std::max((ImGui::GetWindowWidth() - style.WindowPadding.x - menu_x) * 0.5f,
                                  12 * 1.45f * style.FontSizeBase * style.FontScaleMain);
    const float beside_x = menu_x + menu_w + fs;
    const float beside_bottom = ImGui::GetWindowHeight() - (ImGui::GetFrameHeight() + style.WindowPadding.y) - fs;
    const float beside_w = std::min(34 * fs, ImGui::GetWindowWidth() - style.WindowPadding.x - pad - beside_x);
    const float beside_top = std::max(status_top, menu_top);
    // Notes stand beside the menu, which leaves the status area to what the installation needs:
    // both then read whole at the default window size. Without room there, they open the status.
    if (r != 1 && g_dialog_failed == kDumpDialog) g_dialog_failed = kNoFailure;
    std::vector<Note> notes;
    if (const char* dialog = dialog_failure_text(); *dialog)
        notes.push_back({"dialog_note", dialog, ImVec4(1.0f, 0.45f, 0.4f, 1.0f)});
    if (s.read_only) notes.push_back({"read_only", read_only_text(), kAmber});
    float note_top = beside_top;
    while (idle && !log_beside && !notes.empty()) {
        const Note& note = notes.front();
        const float h = draw_note_beside(note.id, note.text.c_str(), note.colour, beside_x, note_top, beside_w,
                                         beside_bottom);
        if (h <= 0) break;
        note_top += h + 0.5f * fs;
        notes.erase(notes.begin());
    }
    bool details_open = false;
    if (space > 2 * fs) {
        ImGui::SetCursorPos(ImVec2(c.x + pad, status_top));
        ImGui::BeginChild("status", ImVec2(std::min(34 * fs, avail - pad), space - 0.5f * fs));
        details_open = draw_status(running || !idle, !log_beside, notes);
        ImGui::EndChild();
    }
    if (log_beside && details_open && beside_w > 12 * fs && beside_bottom - beside_top > 4 * fs) {
        ImGui::SetCursorPos(ImVec2(beside_x, beside_top));
        std::lock_guard<std::mutex> lock(s.job.mutex);
        draw_log(s.job, ImVec2(beside_w, beside_bottom - beside_top), true);
    }
    if (idle) {
        ImGui::SetCursorPos(ImVec2(menu_x, menu_top));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0));
        ImGui::BeginGroup();
        draw_menus(window, r);
        ImGui::EndGroup();
        ImGui::PopStyleVar();
    }
    draw_bottom_row(c.x, pad, r, idle);
    if (s.screen == kPageHome) g_left_by_entry = false;
}

}  // namespace launcher
