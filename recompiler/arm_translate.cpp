// ARM instruction translation (placeholder until the ARM translators land).
#include "translator.h"

namespace recomp {

std::string Translator::arm(uint32_t addr, uint32_t) {
    return unhandled(addr, "arm unconditional encoding");
}

}  // namespace recomp
