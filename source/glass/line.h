#pragma once

#include "glass/geometry.h"

namespace olventra::glass {

// One straight line with a solid pen; the width is in world units.
void line(cairo_t* cr, PointF from, PointF to, Color colour, float width);

} // namespace olventra::glass
