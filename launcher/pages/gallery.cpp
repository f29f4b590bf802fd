// The Gallery page: a grid of screenshot thumbnails, newest first, and a full-window viewer.
#include "gallery.h"

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "gallery_list.h"
#include "kiln/files.h"
#include "kiln/language.h"
#include "kiln/log.h"
#include "kiln/png.h"
#include "kiln/visible_text.h"
#include "paths.h"
#include "shell.h"

namespace launcher {

// One cached thumbnail per file name in g_thumbs. mtime is the write time it was made from, so a
// rewritten file gets a new thumbnail; aspect is the full picture's width over height.
struct Thumb {
    SDL_Texture* texture = nullptr;  // null when the picture could not be read
    int64_t mtime = 0;
    float aspect = 1.0f;
};

namespace {

// Maximum thumbnail height in pixels; shorter pictures keep their own size.
constexpr int kThumbHeight = 300;

// Sorted by shot_before, newest first; g_open indexes it and is -1 while the viewer is closed.
std::vector<Shot> g_shots;
std::string g_listing;
double g_scan_time = -10.0;
std::map<std::string, Thumb> g_thumbs;
int g_open = -1;
// The viewer's full-size texture, the file it came from, and its size in pixels.
std::string g_large_file;
SDL_Texture* g_large = nullptr;
int g_large_w = 0;
int g_large_h = 0;

std::string shots_dir() { return paths().base + "screenshots/"; }

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Files ending in .png go through kiln::png_load and all others through SDL_LoadBMP. The caller
// owns the surface it gets; on failure it gets null with the SDL error set.
SDL_Surface* load_picture(const std::string& name) {
    const std::string path = shots_dir() + name;
    if (lower(kiln::utf8_string(kiln::fs_path(name).extension())) != ".png") return SDL_LoadBMP(path.c_str());
    kiln::Picture picture;
    if (!kiln::png_load(path, picture)) {
        SDL_SetError("not a readable PNG file");
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateSurface(picture.width, picture.height, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return nullptr;
    // Copied row by row because the surface pitch can be wider than width * 4 bytes.
    for (int y = 0; y < picture.height; ++y) {
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + size_t(y) * size_t(surface->pitch),
                    picture.rgba.data() + size_t(y) * size_t(picture.width) * 4, size_t(picture.width) * 4);
    }
    return surface;
}

void destroy(SDL_Texture*& texture) {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
}

void close_viewer() {
    g_open = -1;
    destroy(g_large);
    g_large_file.clear();
}

// Rebuilds nothing when the signature of names and write times matches the last scan.
void scan() {
    g_scan_time = ImGui::GetTime();
    std::string signature;
    std::vector<Shot> shots = scan_shots(shots_dir(), signature);
    if (signature == g_listing) return;
    g_listing = signature;
    std::sort(shots.begin(), shots.end(), shot_before);
    // Remembers the viewed file's name before the re-sort and finds its new index afterwards; if
    // the file is gone, g_open stays -1 and the viewer closes.
    const std::string open = g_open >= 0 && g_open < int(g_shots.size()) ? g_shots[size_t(g_open)].name : "";
    g_shots = std::move(shots);
    g_open = -1;
    for (size_t i = 0; i < g_shots.size() && !open.empty(); ++i) {
        if (g_shots[i].name == open) g_open = int(i);
    }
    // Drops the thumbnails of files that are no longer listed and frees their textures.
    for (auto it = g_thumbs.begin(); it != g_thumbs.end();) {
        bool listed = std::any_of(g_shots.begin(), g_shots.end(), [&](const Shot& s) { return s.name == it->first; });
        if (listed) {
            ++it;
        } else {
            destroy(it->second.texture);
            it = g_thumbs.erase(it);
        }
    }
}

// A file that cannot be read still yields a Thumb with its mtime and a null texture. The grid
// caches that Thumb and shows "?" instead of retrying every frame. A 1920x1080 picture has aspect
// 1.778 and becomes a 533x300 texture.
Thumb make_thumb(SDL_Renderer* renderer, const Shot& shot) {
    Thumb thumb;
    thumb.mtime = shot.mtime;
    SDL_Surface* surface = load_picture(shot.name);
    if (!surface) {
        kiln::log_printf("[launcher] cannot read the screenshot %s: %s\n", kiln::visible_name(shot.name).c_str(),
                         SDL_GetError());
        return thumb;
    }
    thumb.aspect = surface->h < 1 ? 1.0f : float(surface->w) / float(surface->h);
    const int height = std::min(surface->h, kThumbHeight);
    const int width = std::max(1, int(std::lround(double(height) * thumb.aspect)));
    // A picture no taller than 300 pixels is used unscaled; if scaling fails, the texture stays
    // null.
    if (surface->h == height) {
        thumb.texture = SDL_CreateTextureFromSurface(renderer, surface);
    } else if (SDL_Surface* scaled = SDL_ScaleSurface(surface, width, height, SDL_SCALEMODE_LINEAR)) {
        thumb.texture = SDL_CreateTextureFromSurface(renderer, scaled);
        SDL_DestroySurface(scaled);
    }
    SDL_DestroySurface(surface);
    return thumb;
}

void grid(SDL_Renderer* renderer) {
    // While the viewer is open, the grid takes no keyboard or gamepad navigation, so those inputs
    // reach the viewer.
    ImGuiWindowFlags flags = g_open >= 0 ? ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus : 0;
    ImGui::BeginChild("grid", ImVec2(0, 0), 0, flags);
    const float font = ImGui::GetFontSize();
    const float row_height = 13.0f * font;
    const float gap = 0.8f * font;
    const float avail = ImGui::GetContentRegionAvail().x;
    // At most two new thumbnails are built per frame, which spreads the loading of a large folder
    // over several frames.
    int budget = 2;
    float row_width = 0.0f;
    ImDrawList* list = ImGui::GetWindowDrawList();
    for (size_t i = 0; i < g_shots.size(); ++i) {
        const Shot& shot = g_shots[i];
        auto cached = g_thumbs.find(shot.name);
        // Before a thumbnail exists, the tile width comes from the kind: 32:27 for kind 1, 16:9
        // for kind 2, and 2:3 otherwise. A loaded thumbnail's own aspect is clamped to 0.4–2.5,
        // which bounds how narrow or wide a tile can get. With a 16-pixel font, tiles are 208
        // tall, and a 16:9 tile is about 370 wide.
        float aspect = shot.kind == 1 ? 32.0f / 27.0f : shot.kind == 2 ? 16.0f / 9.0f : 2.0f / 3.0f;
        if (cached != g_thumbs.end() && cached->second.texture) aspect = std::clamp(cached->second.aspect, 0.4f, 2.5f);
        const float width = aspect * row_height;
        // A tile stays on the current row while it fits the available width; the first tile always
        // starts a row.
        if (i > 0 && row_width + gap + width <= avail) {
            ImGui::SameLine(0.0f, gap);
            row_width += gap + width;
        } else {
            row_width = width;
        }

        ImGui::PushID(int(i));
        ImGui::BeginGroup();
        const bool clicked = ImGui::InvisibleButton("##shot", ImVec2(width, row_height), ImGuiButtonFlags_EnableNav);
        const bool highlighted = ImGui::IsItemHovered() || (ImGui::IsItemFocused() && GImGui->NavCursorVisible);
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
        // Only visible tiles load thumbnails, so tiles scrolled out of view cost nothing until
        // they are shown.
        if (ImGui::IsItemVisible()) {
            // A cached thumbnail counts only if its mtime matches the file. Otherwise a new one is
            // made, and the old texture is freed before the map entry is overwritten.
            const Thumb* thumb = cached != g_thumbs.end() && cached->second.mtime == shot.mtime ? &cached->second : nullptr;
            if (!thumb && budget > 0) {
                --budget;
                Thumb made = make_thumb(renderer, shot);
                if (cached != g_thumbs.end()) destroy(cached->second.texture);
                thumb = &(g_thumbs[shot.name] = made);
            }
            list->AddRectFilled(lo, hi, 0xFF221612, 4.0f);
            if (thumb && thumb->texture) {
                // Fits the picture inside the tile with a 4-pixel margin, keeping its aspect: the
                // width is tried first, then the height if the picture would be too tall. A 16:9
                // picture in a 370x208 tile becomes 362x203.5.
                float w = width - 8.0f, h = w / thumb->aspect;
                if (h > row_height - 8.0f) {
                    h = row_height - 8.0f;
                    w = h * thumb->aspect;
                }
                const ImVec2 at(lo.x + (width - w) / 2, lo.y + (row_height - h) / 2);
                list->AddImage(ImTextureRef(ImTextureID(thumb->texture)), at, ImVec2(at.x + w, at.y + h));
            } else if (thumb) {
                // "?" marks a thumbnail that was tried and failed; tiles not yet tried stay blank.
                list->AddText(ImVec2(lo.x + 8, lo.y + 8), ImGui::GetColorU32(ImGuiCol_TextDisabled), "?");
            }
        }
        if (highlighted) {
            list->AddRect(lo, hi, 0xFF1FD2FF, 4.0f, 0, 2.5f);
        } else {
            list->AddRect(lo, hi, 0xFF463028, 4.0f, 0, 1.0f);
        }
        // The date is wrapped to the tile's width, and the Dummy makes the group at least as wide
        // as the tile.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        ImGui::TextWrapped("%s", shot.date.c_str());
        ImGui::PopStyleColor();
        ImGui::PopTextWrapPos();
        ImGui::Dummy(ImVec2(width, 0.0f));
        ImGui::EndGroup();
        ImGui::PopID();
        // The click is applied after the tile is finished; gallery_tab then opens the viewer in
        // this same frame.
        if (clicked) g_open = int(i);
    }
    ImGui::EndChild();
}

void viewer(SDL_Renderer* renderer) {
    using kiln::tr;
    const ImGuiViewport* view = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(view->WorkPos);
    ImGui::SetNextWindowSize(view->WorkSize);
    // Covers the whole work area and takes focus every frame, so it stays above the grid.
    ImGui::SetNextWindowFocus();
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.02f, 0.03f, 0.06f, 0.94f));
    ImGui::Begin("##viewer", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus);
    ImGui::PopStyleColor();

    // Key presses are only collected here; closing and stepping happen after End, so shot stays
    // valid while the frame is drawn.
    bool close = ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::IsKeyPressed(ImGuiKey_GamepadFaceRight, false);
    int step = 0;
    if (ImGui::IsKeyPressed(ImGuiKey_LeftArrow, true) || ImGui::IsKeyPressed(ImGuiKey_GamepadDpadLeft, true)) step = -1;
    if (ImGui::IsKeyPressed(ImGuiKey_RightArrow, true) || ImGui::IsKeyPressed(ImGuiKey_GamepadDpadRight, true)) step = 1;

    const Shot& shot = g_shots[size_t(g_open)];
    // Reloads the large texture whenever the shown file changes or no texture is held.
    if (!g_large || g_large_file != shot.name) {
        destroy(g_large);
        g_large_file = shot.name;
        if (SDL_Surface* surface = load_picture(shot.name)) {
            g_large = SDL_CreateTextureFromSurface(renderer, surface);
            if (g_large) SDL_SetTextureScaleMode(g_large, SDL_SCALEMODE_LINEAR);
            g_large_w = surface->w;
            g_large_h = surface->h;
            SDL_DestroySurface(surface);
        }
    }

    const float unit = ImGui::GetFontSize();
    const float bar = unit / 2 + ImGui::GetFrameHeightWithSpacing();
    const float ww = view->WorkSize.x, wh = view->WorkSize.y;
    if (g_large && g_large_w > 0 && g_large_h > 0) {
        // Fits the area above the bottom bar with a margin of one font size. Factors above 1 are
        // rounded down to whole numbers. Example: 256x192 in 1200x800 with unit 16 and bar 35
        // gives min(3.82, 4.56), so k = 3 and the picture is drawn at 768x576.
        float k = std::min((wh - bar - 2 * unit) / float(g_large_h), (ww - 2 * unit) / float(g_large_w));
        if (k > 1.0f) k = std::floor(k);  // enlarge by whole multiples only
        const float w = float(g_large_w) * k, h = float(g_large_h) * k;
        const ImVec2 origin = ImGui::GetWindowPos();
        // Centred across the window and within the band between the top margin and the bar.
        const ImVec2 at(origin.x + (ww - w) / 2, origin.y + unit + (wh - bar - 2 * unit - h) / 2);
        ImGui::GetWindowDrawList()->AddImage(ImTextureRef(ImTextureID(g_large)), at, ImVec2(at.x + w, at.y + h));
    } else {
        ImGui::SetCursorPos(ImVec2(unit, unit));
        ImGui::TextDisabled("%s", tr("Could not open this picture.", "Não foi possível abrir esta imagem."));
    }

    ImGui::SetCursorPos(ImVec2(unit, wh - bar));
    const int count = int(g_shots.size());
    ImGui::BeginDisabled(g_open == 0);
    if (ImGui::Button("<")) step = -1;
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(g_open == count - 1);
    if (ImGui::Button(">")) step = 1;
    ImGui::EndDisabled();
    ImGui::SameLine(0.0f, unit);
    ImGui::TextUnformatted(kiln::visible_name(shot.name).c_str());
    ImGui::SameLine(0.0f, unit);
    ImGui::TextDisabled("%s  \xC2\xB7  %d / %d", shot.date.c_str(), g_open + 1, count);
    ImGui::SameLine();
    const char* open_label = tr("Open file", "Abrir arquivo");
    const char* close_label = tr("Close", "Fechar");
    const ImGuiStyle& style = ImGui::GetStyle();
    // Width of the two right-hand buttons, used to right-align them; max keeps them from
    // overlapping the text when the window is narrow.
    const float buttons = ImGui::CalcTextSize(open_label).x + ImGui::CalcTextSize(close_label).x +
                          4 * style.FramePadding.x + style.ItemSpacing.x;
    ImGui::SetCursorPosX(std::max(ww - unit - buttons, ImGui::GetCursorPosX()));
    if (ImGui::Button(open_label)) {
        std::string path = shots_dir() + shot.name;
        std::replace(path.begin(), path.end(), '\\', '/');
        path.erase(0, path.find_first_not_of('/'));  // an absolute POSIX path has its own slash
        SDL_OpenURL(("file:///" + path).c_str());
    }
    ImGui::SameLine();
    if (ImGui::Button(close_label)) close = true;

    // A click on empty space above the bar closes the viewer; clicks on buttons or inside the bar
    // do not.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemHovered() &&
        ImGui::GetIO().MousePos.y < view->WorkPos.y + wh - bar) {
        close = true;
    }
    ImGui::End();

    // Closing wins over stepping. A step is clamped, so it stops at the first and last shot.
    if (close) {
        close_viewer();
    } else if (step != 0) {
        g_open = std::clamp(g_open + step, 0, count - 1);
    }
}

}  // namespace

bool gallery_viewing() { return g_open >= 0; }

std::vector<std::string> gallery_names() {
    std::vector<std::string> names;
    for (const Shot& shot : g_shots) names.push_back(shot.name);
    return names;
}

int gallery_open_index() { return g_open; }

void gallery_tab(SDL_Renderer* renderer) {
    using kiln::tr;
    if (ImGui::GetTime() - g_scan_time > 1.5) scan();

    ImGui::TextDisabled("%s", tr("Screenshots taken in the game (F12, or the key chosen under Settings > Shortcuts).",
                                 "Capturas de tela tiradas no jogo (F12, ou a tecla escolhida em Configurações > "
                                 "Atalhos)."));
    ImGui::SameLine();
    if (ImGui::SmallButton(tr("Open the screenshots folder", "Abrir pasta de screenshots"))) open_folder(shots_dir());
    ImGui::Spacing();
    if (g_shots.empty()) {
        ImGui::TextDisabled("%s", tr("No screenshots yet.", "Nenhuma captura ainda."));
        return;
    }
    // With VK3_LAUNCHER_VIEW set, the viewer opens on the newest shot once, the first time the
    // list is not empty.
    static bool test_view = std::getenv("VK3_LAUNCHER_VIEW") != nullptr;
    if (test_view) {
        g_open = 0;
        test_view = false;
    }
    // The grid is drawn first so the viewer window lies on top of it.
    grid(renderer);
    if (g_open >= 0) viewer(renderer);
}

}  // namespace launcher
