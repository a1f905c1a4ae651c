#pragma once

#include "glass/canvas.h"

namespace olventra::glass {

// One straight line with a solid pen; the width is in world units.
void line(Canvas& canvas, PointF from, PointF to, Color colour, float width);

} // namespace olventra::glass
