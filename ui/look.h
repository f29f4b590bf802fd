#pragma once
// Pieces of init kept in their own files: the shared style and colours, and the faces.
namespace kiln::ui {

// Dark preset with the toolkit's sizes and colours, sizes scaled by scale.
void apply_theme(float scale);
// Regular (the default font) and bold Rubik at 18 * scale pixels, with the first system
// fallback face found merged into both.
void load_fonts(float scale);
// bold_font() is null again once the atlas is gone.
void forget_fonts();

}  // namespace kiln::ui
