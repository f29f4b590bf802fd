// The Load game page (save cards) and the New game pop-up.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/ui.h"
#include "kiln/visible_text.h"
#include "paths.h"
#include "save_names.h"
#include "saves.h"
#include "settings_store.h"
#include "shell.h"
#include "team_icons.h"

namespace launcher {
namespace {

// Set by new_game_open; new_game_popup opens the pop-up on its next call and clears the flag.
bool g_open_new_game = false;
// The pop-up's edit buffer, 64 bytes with the terminator; emptied each time the pop-up opens.
char g_new_name[64] = {};

constexpr ImU32 kWhite = 0xFFFFFFFF;
const ImVec4 kErrorText{1.0f, 0.45f, 0.4f, 1.0f};
const ImVec4 kOkText{0.6f, 0.85f, 0.6f, 1.0f};

// The ImGui texture id is the SDL_Texture pointer itself.
ImTextureRef texture_ref(SDL_Texture* t) { return ImTextureRef(ImTextureID(reinterpret_cast<intptr_t>(t))); }

// A text of the card, also given to ImGui's text log as a widget's text is.
void card_text(ImDrawList* dl, float size, ImVec2 at, ImU32 colour, const std::string& text) {
    dl->AddText(ImGui::GetFont(), size, at, colour, text.c_str());
    // Text drawn straight on the draw list is not seen by ImGui's logging, so it is passed there
    // by hand.
    ImGui::LogRenderedText(&at, text.c_str());
}

// Draws one card at the cursor; true when it was clicked.
bool save_card(SDL_Renderer* renderer, const SaveInfo& s, bool first) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImFont* font = ImGui::GetFont();
    const float F = ImGui::GetFontSize(), h = ImGui::GetTextLineHeight();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float x = p.x, y = p.y, A = ImGui::GetContentRegionAvail().x;
    // Scale of the icons: the font size over 18, rounded, never below 1; a font size of 18 gives 1
    // and 36 gives 2.
    const int H = std::max(1, int(std::lround(F / 18.0f)));
    // M is the body height (an icon's 23H plus padding, 33 at H 1), N the header strip height, W
    // the card width, capped at 44 font sizes or the space left, and height the whole card.
    const float M = 23.0f * H + 10.0f, N = h + 9.0f, W = std::min(44.0f * F, A), height = N + M + 19.0f;

    // The invisible button is the card's hit area and nav target; its width is kept above zero
    // because ImGui does not accept a zero size.
    bool pressed = ImGui::InvisibleButton("##card", ImVec2(std::max(W, 1.0f), height), ImGuiButtonFlags_EnableNav);
    const bool hovered = ImGui::IsItemHovered();
    // A card lights up when hovered, or when it has keyboard or gamepad focus and the nav
    // highlight is showing.
    const bool lit = hovered || (ImGui::IsItemFocused() && ImGui::GetIO().NavVisible);
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The save named in the settings, matched with ASCII letter case ignored.
    const bool current = same_file(s.name, current_save());

    dl->AddRectFilled(p, ImVec2(x + W, y + height), lit ? 0xFFF68442 : 0xFFE67331, 6.0f);
    dl->AddRect(p, ImVec2(x + W, y + height), current || lit ? kWhite : 0xFFAC4A10, 6.0f, 0, lit ? 3.0f : 2.0f);

    // Header strip: marker, team name, file name and date.
    const float strip = y + 3.0f, R = N + 2.0f;
    dl->AddRectFilled(ImVec2(x + 3.0f, strip), ImVec2(x + W - 3.0f, y + N + 5.0f), 0xFFAC3931, 4.0f,
                      ImDrawFlags_RoundCornersTop);
    float tx = x + 13.0f;
    if (current) {
        if (SDL_Texture* marker = team_marker(renderer)) {
            // The marker fills the strip's height less 6 and keeps a 17:15 width to height; the
            // team name then starts 8 past it.
            const float mh = R - 6.0f, mw = mh * 17.0f / 15.0f;
            dl->AddImage(texture_ref(marker), ImVec2(tx, strip + 3.0f), ImVec2(tx + mw, strip + 3.0f + mh));
            tx += mw + 8.0f;
        }
    }
    // the team name comes from the save, the file name from the folder: shown as the console shows them
    const std::string team = s.team_name.empty() ? kiln::tr("(no name)", "(sem nome)") : kiln::visible_name(s.team_name);
    card_text(dl, F, ImVec2(tx, strip + (R - h) / 2.0f), kWhite, team);
    std::string right = kiln::visible_name(s.name);
    // The date, when the file had one, follows the file name after a separator.
    if (!s.date.empty()) right += "  \xC2\xB7  " + s.date;
    const float small = 0.8f * F;
    const ImVec2 rs = font->CalcTextSizeA(small, FLT_MAX, 0.0f, right.c_str());
    // Right-aligned 13 from the card's right edge and centred in the strip at 0.8 of the font
    // size.
    card_text(dl, small, ImVec2(x + W - 13.0f - rs.x, strip + (R - rs.y) / 2.0f), 0xFFF6BD9C, right);

    // Body: two lines of text, then the lineup's icons.
    const float body = y + N + 11.0f, bx = x + 14.0f, G = (M - 2.0f * h) / 3.0f;
    SaveCardLines lines = save_card_lines(s);
    // A made-up save with two-digit chapter, level and members and 888 hours of play gives a wide
    // text; measuring it too keeps the icon panel at one place on every card instead of following
    // each card's text.
    SaveInfo sample;
    sample.chapter = sample.level = sample.members = 88;
    // Through save_card_lines this is 888 hours and (88 * 3600 / 3600) % 60 = 28 minutes.
    sample.play_frames = 888u * 216000u + 88u * 3600u;
    SaveCardLines widest = save_card_lines(sample);
    float column = 0.0f;
    for (const std::string* t : {&lines.first, &lines.second, &widest.first, &widest.second})
        column = std::max(column, ImGui::CalcTextSize(t->c_str()).x);
    card_text(dl, F, ImVec2(bx, body + G), kWhite, lines.first);
    card_text(dl, F, ImVec2(bx, body + 2.0f * G + h), 0xFFFFD5C5, lines.second);

    const float left = bx + column + 18.0f, right_edge = x + W - 10.0f;
    // The icon panel is drawn only when at least one icon of 25H with its margins fits: 41 at H 1.
    if (right_edge - left >= 25.0f * H + 16.0f) {
        const float bottom = body + M;
        dl->AddRectFilled(ImVec2(left, body), ImVec2(right_edge, bottom), 0xFFBD9483, 3.0f);
        dl->AddRectFilled(ImVec2(left, body), ImVec2(right_edge, body + 0.45f * M), 0xFFD5B4AC, 3.0f,
                          ImDrawFlags_RoundCornersTop);
        dl->AddRect(ImVec2(left - 1.0f, body - 1.0f), ImVec2(right_edge + 1.0f, bottom + 1.0f), 0xFFAC4A10, 3.0f, 0,
                    2.0f);
        float ix = left + 8.0f;
        for (uint16_t id : s.team) {
            SDL_Texture* icon = team_icon(renderer, id);
            if (!icon) continue;  // no gap for a character without a picture
            // Icons are 25H wide and 23H high, one every 28H, and the row stops before one would
            // pass 4 short of the panel's edge.
            if (ix + 25.0f * H > right_edge - 4.0f) break;
            dl->AddImage(texture_ref(icon), ImVec2(ix, body + 5.0f), ImVec2(ix + 25.0f * H, body + 5.0f + 23.0f * H));
            ix += 28.0f * H;
        }
    }
    // The first card takes the default focus when the window appears, so keyboard and gamepad
    // navigation starts there.
    if (first && ImGui::IsWindowAppearing()) ImGui::SetItemDefaultFocus();
    return pressed;
}

}  // namespace

// The first line holds the chapter as two digits and the team level; the second holds the member
// count as a counted word followed by the play time in hours and two-digit minutes. Members below
// zero count as 0, and each line is cut at 95 bytes by snprintf.
SaveCardLines save_card_lines(const SaveInfo& s) {
    char a[96], b[96];
    std::snprintf(a, sizeof a, kiln::tr("Ch%02d  \xC2\xB7  Team Lv. %d", "Ch%02d  \xC2\xB7  N\xC3\xADv. Equipe %d"), s.chapter,
                  s.level);
    std::snprintf(b, sizeof b, "  \xC2\xB7  %uh%02u", unsigned(s.play_frames / 216000u),
                  unsigned((s.play_frames / 3600u) % 60u));
    return {a, kiln::counted(uint64_t(std::max(0, s.members)), "member", "members", "membro", "membros") + b};
}

// Draws the status message, a hint, the folder button and one card per save holding a game; true
// on the frame a card was clicked, after its name was written as the game's save.
bool saves_load_tab(SDL_Renderer* renderer) {
    bool error = false;
    const std::string& status = saves_status(&error);
    if (!status.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, error ? kErrorText : kOkText);
        ImGui::TextWrapped("%s", kiln::visible_message(status).c_str());
        ImGui::PopStyleColor();
    }
    const bool running = game_running();  // one game at a time on the saves
    if (running)
        ImGui::TextDisabled("%s", kiln::tr("The game is running: close it to play another save.",
                                           "O jogo está aberto: feche-o para jogar em outro save."));
    else
        ImGui::TextDisabled("%s", kiln::tr("Click a save to play it. The game writes over it when you save.",
                                           "Clique num save para jogar nele. O jogo grava por cima quando você salvar."));
    ImGui::SameLine();
    if (ImGui::SmallButton(kiln::tr("Open the saves folder", "Abrir pasta de saves"))) open_folder(paths().base + "saves/");
    ImGui::Spacing();

    load_icons();

    bool clicked = false;
    bool drawn = false;
    ImGui::BeginChild("load", ImVec2(0.0f, 0.0f));
    // While the game runs the cards stay drawn but cannot be clicked.
    ImGui::BeginDisabled(running);
    const std::vector<SaveInfo>& saves = saves_list();
    std::vector<size_t> cards;
    // Only saves holding a game get a card; cards keeps their indexes into the list, so each
    // card's ID follows its save rather than its row.
    for (size_t i = 0; i < saves.size(); ++i)
        if (saves[i].is_save && !saves[i].blank && !saves[i].empty) cards.push_back(i);
    drawn = !cards.empty();
    // Cards are all of one height: only those in view are drawn, so a thousand saves cost no
    // more a frame than a few.
    ImGuiListClipper clipper;
    // The clipper measures the first card and, from that height, steps only through the rows in
    // view.
    clipper.Begin(int(cards.size()));
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const size_t i = cards[size_t(row)];
            const SaveInfo& s = saves[i];
            // Each card's button is named "##card", so the save's index keeps the IDs apart.
            ImGui::PushID(int(i));
            bool pressed = save_card(renderer, s, row == 0);
            // Only the first card pressed in a frame is taken.
            if (pressed && !clicked) {
                settings_set("game", "save", s.name);
                kiln::log_printf("[launcher] loading the save %s\n", kiln::visible_name(s.name).c_str());
                clicked = true;
            }
            ImGui::PopID();
            ImGui::Spacing();
        }
    }
    ImGui::EndDisabled();
    if (!drawn) ImGui::TextDisabled("%s", kiln::tr("No saved game in the saves folder.", "Nenhum jogo salvo na pasta saves."));
    ImGui::EndChild();
    // After a click the old status message is no longer shown.
    if (clicked) saves_clear_status();
    return clicked;
}

void new_game_open() { g_open_new_game = true; }

// Runs the New game pop-up each frame; true on the frame Start or Enter confirms a usable name,
// after that file was written as the game's save. On the first call an environment variable, when
// set, opens the pop-up once with its value as the name.
bool new_game_popup() {
    static bool first_call = true;
    static std::string test_name;
    if (first_call) {
        first_call = false;
        if (const char* v = std::getenv("VK3_LAUNCHER_NEW_SAVE")) test_name = v;
    }
    // The name from the environment wins over a pending open and is cleared, so it opens the
    // pop-up only once.
    if (!test_name.empty()) {
        std::snprintf(g_new_name, sizeof g_new_name, "%s", test_name.c_str());
        test_name.clear();
        // The "###new_game" ID ignores the title before it, so the translated title in
        // BeginPopupModal still matches this.
        ImGui::OpenPopup("###new_game");
    } else if (g_open_new_game) {
        g_new_name[0] = 0;
        ImGui::OpenPopup("###new_game");
        g_open_new_game = false;
    }
    if (!ImGui::BeginPopupModal(kiln::tr("New game###new_game", "Novo jogo###new_game"), nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize))
        return false;

    ImGui::TextUnformatted(kiln::tr("Save name:", "Nome do save:"));
    // The name field takes keyboard focus when the pop-up opens.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    bool enter = ImGui::InputText("##name", g_new_name, sizeof g_new_name, ImGuiInputTextFlags_EnterReturnsTrue);

    // Recomputed every frame from the typed text: "Ana" gives the stem "ana", and the file shown
    // is the first free numbered name, "ana-1.sav" or "ana-2.sav" if that one is taken.
    const std::string stem = file_name_for(g_new_name);
    if (enter && stem.empty()) ImGui::SetKeyboardFocusHere(-1);  // nothing to start: keep typing
    std::string file;
    if (stem.empty()) {
        // An empty field shows the name format; typed text with no usable character shows an
        // error.
        if (g_new_name[0] == 0) {
            ImGui::TextDisabled("%s", kiln::tr("File: <name>-1.sav (lowercase, letters and numbers only)",
                                               "Arquivo: <nome>-1.sav (minúsculas, só letras e números)"));
        } else {
            ImGui::TextColored(kErrorText, "%s", kiln::tr("Use letters or numbers in the name.", "Use letras ou números no nome."));
        }
    } else {
        file = free_name(stem);
        ImGui::TextDisabled(kiln::tr("File: %s", "Arquivo: %s"), file.c_str());
    }
    ImGui::TextDisabled("%s", kiln::tr("The game starts from scratch and writes this file when you save; the other saves do not change.",
                                       "O jogo começa do zero e grava esse arquivo quando você salvar; os outros saves não mudam."));
    ImGui::Spacing();

    // Start stays disabled while the text gives no stem.
    ImGui::BeginDisabled(stem.empty());
    bool start = ImGui::Button(kiln::tr("Start", "Começar"));
    ImGui::EndDisabled();
    bool confirmed = false;
    // Enter counts only when it gives a stem, so it cannot start a game with no file.
    if (start || (enter && !stem.empty())) {
        settings_set("game", "save", file);
        kiln::log_printf("[launcher] new game in %s\n", file.c_str());
        ImGui::CloseCurrentPopup();
        confirmed = true;
    }
    ImGui::SameLine();
    // The cancel key is ignored on the frame a start was confirmed, so the pop-up is not closed a
    // second time.
    if (ImGui::Button(kiln::tr("Cancel", "Cancelar")) || (!confirmed && kiln::ui::cancel_pressed()))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return confirmed;
}

}  // namespace launcher
