// Binding values: input names separated by commas ("Right Shift, Backspace").
#include <string>
#include <vector>

#include "bindings_table.h"
#include "kiln/visible_text.h"

namespace kiln::ui {

// start <= size lets the piece after the last comma be visited. A piece with only blanks is
// dropped because its first non-blank is the comma itself: " a , ,b" gives {"a", "b"}, and ""
// gives an empty list.
std::vector<std::string> split(const std::string& value) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        size_t first = value.find_first_not_of(" \t", start);
        if (first != std::string::npos && first < comma) {
            size_t last = value.find_last_not_of(" \t", comma - 1);
            names.push_back(value.substr(first, last - first + 1));
        }
        start = comma + 1;
    }
    return names;
}

// "Right Shift, Backspace" becomes "Right Shift  /  Backspace" after visible_name, and an empty
// value gives an empty string.
std::string pretty_list(const std::string& value) {
    std::string out;
    for (const std::string& name : split(value)) {
        if (!out.empty()) out += "  /  ";
        out += visible_name(name);  // the names come from tkvp.ini
    }
    return out;
}

}  // namespace kiln::ui
