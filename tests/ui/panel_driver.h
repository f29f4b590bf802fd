#pragma once
// Drives the settings panel in a real offscreen window with real SDL mouse events: finds the
// items under a vertical line by hovering along it, and clicks them.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kiln/config.h"
#include "kiln/ui.h"
#include "kiln/ui/settings_panel.h"
#include "test_support.h"
#include "ui_test_window.h"

namespace panel_test {

struct Item {
    float y = 0;  // middle of the item on the probe line
    ImGuiID id = 0;
    std::string text;  // what the frame drew while the item was hovered
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A settings file in a fresh folder, its store and the panel drawn in a real window.
struct Panel {
    std::filesystem::path dir;
    std::string path;
    kiln::Config config;
    kiln::ui::SettingsOptions options;
    ui_test::Window window;

    explicit Panel(int width = 600, int height = 720) : window(width, height) {
        dir = std::filesystem::temp_directory_path() /
              ("vk3-panel-" + std::to_string(SDL_GetTicksNS()) + "-" + std::to_string(test_support::process_id()));
        std::filesystem::create_directories(dir);
        path = (dir / "tkvp.ini").string();
        kiln::config_load(path, config);  // missing file: the built-in defaults
    }
    ~Panel() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    std::string file() const { return slurp(path); }

    std::string frame() {
        return window.frame([&] { kiln::ui::settings_panel(config, path, options); });
    }

    void mouse(float x, float y, int button_state) {
        SDL_Event e = ui_test::mouse_event(SDL_GetWindowID(window.window), x, y, button_state);
        kiln::ui::process_event(e);
    }

    // A frame laid out and hit-tested like any other but not rasterised, for probing.
    std::string quick_frame() {
        kiln::ui::begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::LogToBuffer();
        kiln::ui::settings_panel(config, path, options);
        std::string text = ui_test::Window::logged();
        ImGui::End();
        ImGui::Render();
        return text;
    }

    // The items hovered along x = x from y0 to y1, top to bottom, one per distinct hover.
    std::vector<Item> items(float x, float y0, float y1, float step = 5) {
        std::vector<Item> found;
        ImGuiID last = 0;
        float first_y = 0;
        for (float y = y0; y <= y1; y += step) {
            mouse(x, y, -1);
            std::string text = quick_frame();
            ImGuiID id = ImGui::GetCurrentContext()->HoveredId;
            if (id != last && last != 0) found.back().y = (first_y + y - step) / 2;
            if (id != last && id != 0) {
                found.push_back(Item{y, id, text});
                first_y = y;
            }
            last = id;
        }
        if (last != 0) found.back().y = (first_y + y1) / 2;
        mouse(1, 1, -1);
        return found;
    }

    std::string click(float x, float y) {
        mouse(x, y, -1);
        frame();
        mouse(x, y, 1);
        frame();
        mouse(x, y, 0);
        frame();
        mouse(1, 1, -1);
        return frame();
    }

    // Picks a built-in page through the navigation column (0 Video .. 5 Launcher).
    void open_page(int index) {
        frame();
        std::vector<Item> nav = items(40, 0, float(window.height) - 60, 4);
        ASSERT_GT(nav.size(), size_t(index));
        click(40, nav[index].y);
    }

    // Left edge of the page area, where narrow tables put their controls.
    float page_x() const { return 230 + 20; }
};

}  // namespace panel_test
