/*
 * Turns a dump's SHA-1 into the player's message in the current language: empty for the supported
 * dump, a note naming a known modified dump by its label, or, for any other file, its digest
 * beside the expected one.
 */
#include "kiln/dump.h"
#include "kiln/language.h"

namespace kiln {

std::string dump_problem(const std::string& sha1) {
    const KnownDump* supported = supported_dump();
    const KnownDump* row = find_dump(sha1);
    // The rows are compared as pointers. find_dump gives null for an unknown digest and
    // supported_dump never does, so an unknown file always reaches the message below.
    if (row == supported) return "";
    if (row) {
        const std::string label = row->label;
        return tr("This dump is a modified version (", "Este dump é uma versão modificada (") + label +
               tr(") that is not supported yet.\n\nUse the dump of the original cartridge, without modifications.",
                  ") que ainda não é suportada.\n\nUse o dump do cartucho original, sem modificações.");
    }
    return tr("This file is not a known dump of Velmora Kickoff 3 - The Grumhorn (TKVP).\n\nSHA-1: ",
              "Este arquivo não é um dump conhecido de Velmora Kickoff 3 - The Grumhorn (TKVP).\n\nSHA-1: ") +
           sha1 + tr("\nExpected: ", "\nEsperado: ") + supported->sha1 +
           tr("\n\nDump your cartridge without modifications.", "\n\nFaça o dump do seu cartucho sem modificações.");
}

}  // namespace kiln
