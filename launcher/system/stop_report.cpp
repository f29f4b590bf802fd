#include "kiln/language.h"
#include "stop_signals.h"

namespace launcher {

std::string stopped_line(const std::string& what) {
    // "error: " stays as it is in both languages, as on every verb's failure
    return std::string("error: ") + kiln::tr("stopped ", "interrompido ") + stop_signal_cause() + ": " + what + "\n";
}

std::string stopped_tools_line() {
    return stopped_line(kiln::tr("the tools it ran were ended and their partial files removed",
                                 "as ferramentas que ele executava foram encerradas e os arquivos parciais delas, "
                                 "apagados"));
}

}  // namespace launcher
