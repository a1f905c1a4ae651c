#include "glass/line.h"

#include <cmath>

namespace olventra::glass {

void line(cairo_t* cr, PointF from, PointF to, Color colour, float width)
{
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y) ||
        !std::isfinite(width))
        return;
    cairo_save(cr);
    setSource(cr, colour);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_new_path(cr);
    cairo_move_to(cr, from.x, from.y);
    cairo_line_to(cr, to.x, to.y);
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace olventra::glass
