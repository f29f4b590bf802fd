#pragma once
// What the process runner's two platform halves share: the count of programs that run_process
// runs now, and the launcher's end, after which none may run.
#include <functional>

namespace launcher::children {

// Counts one run in; false (and nothing counted) once the launcher is ending.
bool enter();
// Counts a run out once its program has ended and was waited for.
void leave();
// Whether a run's program must be stopped: stop (when given) says so, or the launcher is ending.
bool stop_asked(const std::function<bool()>* stop);

}  // namespace launcher::children
