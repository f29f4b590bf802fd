// Stop requests on Windows: the console's control events. The system runs the handler on a
// thread of its own, so it may do the work itself; the tools run in jobs that die with the
// launcher in any case.
#include <windows.h>

#include <atomic>

#include "kiln/language.h"
#include "process.h"
#include "stop_signals.h"

namespace launcher {
namespace {

std::atomic<DWORD> g_event{~DWORD(0)};
std::function<void()> g_on_stop;

BOOL WINAPI on_control(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    DWORD expected = ~DWORD(0);
    if (g_event.compare_exchange_strong(expected, event)) {
        if (g_on_stop) g_on_stop();
        end_child_processes();
    }
    // Past a closing console's handler the system ends the process at once: it waits here
    // while the verb removes its partial files and exits on its own.
    if (event == CTRL_CLOSE_EVENT) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void catch_stop_signals(std::function<void()> on_stop) {
    g_on_stop = std::move(on_stop);
    SetConsoleCtrlHandler(on_control, TRUE);
}

const char* stop_signal_name() {
    switch (g_event.load()) {
    case CTRL_C_EVENT: return "Ctrl+C";
    case CTRL_BREAK_EVENT: return "Ctrl+Break";
    case CTRL_CLOSE_EVENT: return "the console's closing";
    default: return nullptr;
    }
}

std::string stop_signal_cause() {
    if (g_event.load() == CTRL_CLOSE_EVENT) return kiln::tr("by the console's closing", "pelo fechamento do console");
    const char* name = stop_signal_name();
    return kiln::tr("by ", "por ") + std::string(name ? name : "?");
}

}  // namespace launcher
