#pragma once
// The game is a console program, so that its lines show in a console it is started from. Started
// without one (by the launcher, or from the file manager) the system gives it a console window of
// its own, which would stand beside the game and end it when closed.

namespace kiln {

// Lets go of a console that only this process is attached to, so that no console window stands
// beside the game; a console shared with whoever started the game stays. Standard output and
// error that led to the console lead nowhere afterwards (the log file keeps the lines). Whether
// a console was let go.
bool leave_own_console();

}  // namespace kiln
