#pragma once
// The embedded Rubik faces (SIL Open Font License, shipped as licenses/Rubik-OFL.txt).
#include <cstddef>
#include <cstdint>
#include <span>

namespace kiln {

std::span<const std::uint8_t> rubik_regular_ttf();
std::span<const std::uint8_t> rubik_bold_ttf();

}  // namespace kiln
