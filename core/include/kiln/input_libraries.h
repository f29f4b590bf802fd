#pragma once
// The launcher's window and the game open SDL's game-controller support, and SDL unloads the
// system's controller library (XInput on Windows) when it shuts down. Under wine that library
// leaves a thread of its own running, which then runs into the unloaded code and faults at
// exit, and the fault waits in wine's debugger. Loaded once more here, the library stays for
// the whole process.

namespace kiln {

// Call before SDL_Init; nothing to do where SDL loads no such library.
void keep_input_libraries_loaded();

}  // namespace kiln
