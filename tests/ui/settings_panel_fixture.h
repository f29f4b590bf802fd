#pragma once
// The settings panel in a real offscreen window over a settings file in a fresh folder. Items are
// pressed the way keyboard or gamepad activation presses them, by their ImGui id.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kiln/config.h"
#include "kiln/language.h"
#include "kiln/ui/settings_panel.h"
#include "ui_test_window.h"
#include "test_support.h"

namespace settings_test {

namespace fs = std::filesystem;

inline ImGuiID id_of(ImGuiID seed, const char* label) { return ImHashStr(label, 0, seed); }

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Fixture {
    ui_test::Window window;
    fs::path dir;
    std::string path;
    kiln::Config config;
    kiln::ui::SettingsOptions options;
    int changes = 0;   // on_change calls
    std::string text;  // what the latest frame drew

    explicit Fixture(int width = 1040, int height = 640) : window(width, height) {
        kiln::set_language(kiln::Language::en);
        dir = fs::temp_directory_path() / ("vk3-settings-" + std::to_string(test_support::process_id()) + "-" +
                                           std::to_string(SDL_GetTicksNS()));
        fs::create_directories(dir);
        path = (dir / "tkvp.ini").string();
        kiln::config_load("", config);
        options.on_change = [this] { ++changes; };
    }
    ~Fixture() {
        kiln::set_language(kiln::Language::en);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string file() const { return slurp(path); }
    bool shows(const std::string& part) const { return text.find(part) != std::string::npos; }

    const std::string& frame() {
        text = window.frame([&] { kiln::ui::settings_panel(config, path, options); });
        return text;
    }
    const std::string& press(ImGuiID id) {
        ImGui::ActivateItemByID(id);
        return frame();
    }

    // A child window of the panel, "nav" or "page"; null when it was not drawn.
    static ImGuiWindow* child(const char* name) {
        const std::string prefix = std::string("##test/") + name + "_";
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && std::string(w->Name).rfind(prefix, 0) == 0) return w;
        return nullptr;
    }
    static ImGuiWindow* window_named(const std::string& name) {
        ImGuiWindow* w = ImGui::FindWindowByName(name.c_str());
        return w && w->Active ? w : nullptr;
    }
    // The navigation entry with this label.
    void open(const char* label) {
        frame();
        ImGuiWindow* nav = child("nav");
        ASSERT_NE(nav, nullptr);
        press(id_of(nav->ID, label));
        frame();
    }
    // The id of an item at the top level of the panel's host window ("Restore defaults").
    static ImGuiID host_item(const char* label) { return id_of(ImHashStr("##test"), label); }
    // The open list of a combo; null when none is open.
    static ImGuiWindow* combo_list() {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && std::string(w->Name).rfind("##Combo_", 0) == 0) return w;
        return nullptr;
    }
    // Opens the combo with this id and picks the item labelled item in its list.
    void choose(ImGuiID combo, const char* item) {
        press(combo);
        ImGuiWindow* list = combo_list();
        ASSERT_NE(list, nullptr) << "combo did not open";
        press(id_of(list->ID, item));
        frame();
    }
    // The confirming button of the open dialog titled ok with the popup id popup; 0 when closed.
    static ImGuiID dialog_button(const char* ok, const char* popup, const char* label) {
        ImGuiWindow* w = window_named(std::string(ok) + "###" + popup);
        return w ? id_of(w->ID, label) : 0;
    }
};

}  // namespace settings_test
