#pragma once
// A virtual gamepad that ImGui's SDL3 backend reads as a real one: attached and opened here, its
// buttons set by the test; the host routes the events SDL makes of it as its loop does.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

namespace ui_test {

struct VirtualPad {
    SDL_JoystickID id = 0;
    SDL_Joystick* joystick = nullptr;

    VirtualPad() {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
        desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
        desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
        desc.name = "test pad";
        id = SDL_AttachVirtualJoystick(&desc);
        if (!id) ADD_FAILURE() << SDL_GetError();
        joystick = SDL_OpenJoystick(id);
        SDL_UpdateJoysticks();
    }
    ~VirtualPad() {
        SDL_CloseJoystick(joystick);
        SDL_DetachVirtualJoystick(id);
        SDL_UpdateJoysticks();
    }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    void set(SDL_GamepadButton button, bool down) {
        SDL_SetJoystickVirtualButton(joystick, button, down);
        SDL_UpdateJoysticks();
    }
};

}  // namespace ui_test
