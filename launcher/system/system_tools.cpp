// The message for a system tool that is not where the launcher looks for it: without it,
// "cannot start" would read as a network failure.
#include <filesystem>
#include <system_error>

#include "kiln/files.h"
#include "kiln/language.h"
#include "process.h"

namespace launcher {

std::string missing_tool(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path tool = kiln::fs_path(path);
    if (std::filesystem::exists(tool, ec)) return "";
    const std::string name = kiln::utf8_string(tool.filename());
    return kiln::tr("The system tool ", "A ferramenta do sistema ") + name +
           kiln::tr(" is missing: it was looked for at ", " não existe: ela foi procurada em ") + kiln::shown_path(path) + ".";
}

}  // namespace launcher
