// The actions a player can bind: the DS buttons ([keyboard]/[gamepad] keys A..RIGHT) and the
// game's shortcuts.
#include "bindings_table.h"

namespace kiln::ui {

// Each entry is a settings key plus English and Portuguese labels; the entries' order is the order
// of the rows on the page. The count must match the extern declaration, 12.
const ActionInfo kButtons[12] = {
    {"A", "A", "A"},
    {"B", "B", "B"},
    {"X", "X", "X"},
    {"Y", "Y", "Y"},
    {"L", "L", "L"},
    {"R", "R", "R"},
    {"START", "Start", "Start"},
    {"SELECT", "Select", "Select"},
    {"UP", "Up", "Cima"},
    {"DOWN", "Down", "Baixo"},
    {"LEFT", "Left", "Esquerda"},
    {"RIGHT", "Right", "Direita"},
};

// The same layout for the shortcuts, 14 entries, matching the extern declaration. The keys are
// looked up in [keyboard] or [gamepad] like the buttons.
const ActionInfo kShortcuts[14] = {
    {"menu", "Pause menu", "Menu de pausa"},
    {"fast_forward", "Fast-forward (hold)", "Acelerar (segurar)"},
    {"fast_forward_toggle", "Fast-forward (toggle)", "Acelerar (liga/desliga)"},
    {"turbo", "Auto-A (hold)", "A automático (segurar)"},
    {"turbo_toggle", "Auto-A (toggle)", "A automático (liga/desliga)"},
    {"screenshot", "Screenshot", "Captura de tela"},
    {"debug_dump", "Report a problem", "Registrar problema"},
    {"fullscreen", "Fullscreen", "Tela cheia"},
    {"save_state", "Save savestate", "Salvar savestate"},
    {"load_state", "Load savestate", "Carregar savestate"},
    {"state_slot_prev", "Previous slot", "Slot anterior"},
    {"state_slot_next", "Next slot", "Próximo slot"},
    {"rewind", "Rewind (hold)", "Voltar no tempo (segurar)"},
    {"pause", "Pause", "Pausar"},
};

}  // namespace kiln::ui
