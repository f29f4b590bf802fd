/*
 * Exposes the two embedded font byte arrays as read-only spans, each bounded by its matching
 * extern size constant.
 */
#include "kiln/fonts.h"

extern const std::uint8_t g_rubik_regular[];
extern const std::size_t g_rubik_regular_size;
extern const std::uint8_t g_rubik_bold[];
extern const std::size_t g_rubik_bold_size;

namespace kiln {

std::span<const std::uint8_t> rubik_regular_ttf() { return {g_rubik_regular, g_rubik_regular_size}; }
std::span<const std::uint8_t> rubik_bold_ttf() { return {g_rubik_bold, g_rubik_bold_size}; }

}  // namespace kiln
