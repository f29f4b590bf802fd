#pragma once
// The verbs print their result to standard output and error. A GUI program on Windows has
// none of its own, so there they go to the console of whoever typed the verb.

namespace launcher {

// Connects standard output and error to the parent's console when they lead nowhere;
// nothing when they are already open (a pipe, a file) or there is no such console.
void attach_console();

}  // namespace launcher
