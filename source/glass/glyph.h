#pragma once

#include "glass/canvas.h"

namespace olventra::glass {

// The small line icons of the editor, numbered as stored.
enum class EqGlyph : int {
    Bell = 0,
    BoxArrowRight = 1,
    ArrowIntoBox = 2,
    DoubleArrow = 3,
    Curve = 4,
    StepUp = 5,
    FallOff = 6,
    Power = 7,
    Dots = 8,
    PlusOverBars = 9,
    Hump = 10,
    Plateau = 11,
    TwoCircles = 12,
    ChevronDown = 13,
    Headphones = 14,
    Reset = 15,
    Save = 16,
    ChevronLeft = 17,
    ChevronRight = 18,
    List = 19,
    Info = 20,
};

// Strokes the icon centred on `centre`, `size` units wide and high, with a 1.45-unit round pen.
// A kind outside 0..20 draws nothing.
void glyph(Canvas& canvas, EqGlyph kind, PointF centre, Color colour, float size);

} // namespace olventra::glass
