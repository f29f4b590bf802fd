#pragma once
// A real SDL window on the offscreen driver with the software renderer and the toolkit set up
// on it, for tests that draw with kiln::ui. Frames can log the text they draw and be read back.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <string>

#include "kiln/ui.h"
#include "test_support.h"

namespace ui_test {

// A left-button mouse event at (x, y) in a window: motion when button_state is negative,
// else the button going down (1) or up (0).
inline SDL_Event mouse_event(SDL_WindowID window, float x, float y, int button_state) {
    SDL_Event e{};
    if (button_state < 0) {
        e.type = SDL_EVENT_MOUSE_MOTION;
        e.motion.windowID = window;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.type = button_state ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
        e.button.windowID = window;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.down = button_state != 0;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// A key going down or up in a window.
inline SDL_Event key_event(SDL_WindowID window, SDL_Keycode key, SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.windowID = window;
    e.key.key = key;
    e.key.scancode = code;
    e.key.down = down;
    return e;
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    int width = 0;
    int height = 0;

    Window(int w, int h, float scale = 1.0f) : width(w), height(h) {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        if (!SDL_Init(SDL_INIT_VIDEO)) ADD_FAILURE() << SDL_GetError();
        window = SDL_CreateWindow("test", w, h, 0);
        if (!window) ADD_FAILURE() << SDL_GetError();
        renderer = SDL_CreateRenderer(window, "software");
        if (!renderer) ADD_FAILURE() << SDL_GetError();
        kiln::ui::init(window, renderer, scale);
    }
    ~Window() {
        kiln::ui::shutdown();
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // One frame with a full-window ImGui window around draw; returns the text drawn inside it.
    std::string frame(const std::function<void()>& draw) {
        std::string text;
        kiln::ui::begin_frame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##test", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::LogToBuffer();
        draw();
        text = logged();
        ImGui::End();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        kiln::ui::end_frame(renderer);
        return text;
    }

    // The text logged since LogToBuffer, with LF line ends (ImGui logs CRLF on Windows); ends the
    // logging.
    static std::string logged() {
        const ImGuiTextBuffer& buffer = ImGui::GetCurrentContext()->LogBuffer;
        std::string text(buffer.begin(), buffer.end());
        ImGui::LogFinish();  // clears the buffer
        return test_support::lf_lines(text);
    }

    // The pixel at x, y of what has been rendered so far (nothing presented).
    Rgb pixel(int x, int y) {
        SDL_Rect one{x, y, 1, 1};
        SDL_Surface* s = SDL_RenderReadPixels(renderer, &one);
        Rgb out;
        if (!s) {
            ADD_FAILURE() << SDL_GetError();
            return out;
        }
        Uint8 a = 0;
        Uint8 r = 0, g = 0, b = 0;
        SDL_ReadSurfacePixel(s, 0, 0, &r, &g, &b, &a);
        SDL_DestroySurface(s);
        return Rgb{r, g, b};
    }
};

}  // namespace ui_test
