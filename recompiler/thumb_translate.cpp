// Thumb instruction translation (placeholder until the Thumb translators land).
#include "translator.h"

namespace recomp {

std::string Translator::thumb(uint32_t addr, uint16_t, uint16_t) {
    return unhandled(addr, "thumb misc encoding");
}

}  // namespace recomp
