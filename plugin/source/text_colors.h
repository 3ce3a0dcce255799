// Colours the renderer builds from the colour and opacity settings.
#pragma once

// Alpha of an opacity percentage: (p * 255) / 100 in unsigned 32-bit
// arithmetic, truncating (100 -> 255, 50 -> 127, 1 -> 2).
unsigned OpacityAlpha(int percent);

// Alpha of the outline pen: the outline's opacity scaled by the text's, in
// single precision and truncated before the percentage is applied, so 80
// with 80 gives 160 rather than 163.
unsigned OutlineAlpha(int outlineOpacity, int textOpacity);

// `alpha` in bits 24 to 31 with the low 24 bits of a colour setting; the
// setting's own alpha byte is ignored.
unsigned ColorWithAlpha(unsigned alpha, int colorSetting);
