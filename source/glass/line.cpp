#include "glass/line.h"

#include <cmath>

namespace olventra::glass {

void line(Canvas& canvas, PointF from, PointF to, Color colour, float width)
{
    if (!std::isfinite(from.x) || !std::isfinite(from.y) || !std::isfinite(to.x) || !std::isfinite(to.y) ||
        !std::isfinite(width))
        return;
    canvas.save();
    canvas.setColour(colour);
    canvas.setLineWidth(width);
    canvas.setLineCap(LineCap::Butt);
    canvas.newPath();
    canvas.moveTo(from.x, from.y);
    canvas.lineTo(to.x, to.y);
    canvas.stroke();
    canvas.restore();
}

} // namespace olventra::glass
