#include "glass/glyph.h"

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace olventra::glass {

namespace {

// Figures on the 24 × 24 icon grid. Every helper starts a new figure, as the icons are drawn.
struct Grid {
    Canvas& canvas;

    void polyline(std::initializer_list<PointF> points) const
    {
        canvas.newSubPath();
        bool first = true;
        for (const PointF p : points) {
            if (first)
                canvas.moveTo(p.x, p.y);
            else
                canvas.lineTo(p.x, p.y);
            first = false;
        }
    }

    void bezier(PointF from, PointF c1, PointF c2, PointF to, bool continues = false) const
    {
        if (!continues) {
            canvas.newSubPath();
            canvas.moveTo(from.x, from.y);
        } else {
            canvas.lineTo(from.x, from.y);
        }
        canvas.curveTo(c1.x, c1.y, c2.x, c2.y, to.x, to.y);
    }

    void rectangle(double x, double y, double w, double h) const { canvas.rectangle(x, y, w, h); }

    // The part of the ellipse inscribed in the box from `start` over `sweep` degrees, clockwise
    // on screen for a positive sweep.
    void arc(double x, double y, double w, double h, double start, double sweep) const
    {
        constexpr double radians = std::numbers::pi / 180.0;
        const Transform saved = canvas.transform();
        canvas.newSubPath();
        canvas.translate(x + w / 2.0, y + h / 2.0);
        canvas.scale(w / 2.0, h / 2.0);
        if (sweep >= 0.0)
            canvas.arc(0.0, 0.0, 1.0, start * radians, (start + sweep) * radians);
        else
            canvas.arcNegative(0.0, 0.0, 1.0, start * radians, (start + sweep) * radians);
        canvas.setTransform(saved);
    }

    void ellipse(double x, double y, double w, double h) const
    {
        arc(x, y, w, h, 0.0, 360.0);
        canvas.closePath();
    }
};

// False for a kind without a figure.
bool buildFigures(const Grid& g, EqGlyph kind)
{
    switch (kind) {
    case EqGlyph::Bell:
        g.polyline({{2, 12}, {9, 12}});
        g.bezier({6, 12}, {8, 12}, {8, 6}, {12, 6});
        g.bezier({12, 6}, {16, 6}, {16, 12}, {18, 12}, true);
        g.polyline({{15, 12}, {22, 12}});
        return true;
    case EqGlyph::BoxArrowRight:
        g.rectangle(3, 5, 18, 14);
        g.polyline({{6, 12}, {17, 12}});
        g.polyline({{13, 8}, {17, 12}, {13, 16}});
        return true;
    case EqGlyph::ArrowIntoBox:
        g.rectangle(11, 5, 10, 14);
        g.polyline({{2, 12}, {16, 12}});
        g.polyline({{12, 8}, {16, 12}, {12, 16}});
        return true;
    case EqGlyph::DoubleArrow:
        g.polyline({{8, 7}, {12, 3}, {16, 7}});
        g.polyline({{12, 3}, {12, 21}});
        g.polyline({{8, 17}, {12, 21}, {16, 17}});
        g.polyline({{3, 12}, {21, 12}});
        return true;
    case EqGlyph::Curve:
        g.polyline({{2, 13}, {22, 13}});
        g.polyline({{4, 19}, {8, 16}, {12, 10}, {17, 6}, {21, 6}});
        return true;
    case EqGlyph::StepUp:
        g.polyline({{2, 19}, {7, 19}, {11, 5}, {22, 5}});
        return true;
    case EqGlyph::FallOff:
        g.polyline({{2, 5}, {8, 5}});
        g.bezier({8, 5}, {10, 13}, {15, 19}, {22, 19}, true);
        return true;
    case EqGlyph::Power:
        g.polyline({{12, 3}, {12, 11}});
        g.arc(5, 4.25, 14, 14, -55, 290);
        return true;
    case EqGlyph::Dots:
        g.ellipse(5, 11, 2, 2);
        g.ellipse(11, 11, 2, 2);
        g.ellipse(17, 11, 2, 2);
        return true;
    case EqGlyph::PlusOverBars:
        g.polyline({{3, 16}, {21, 16}});
        g.polyline({{12, 3}, {12, 12}});
        g.polyline({{8, 7.5f}, {16, 7.5f}});
        g.polyline({{6, 20}, {18, 20}});
        return true;
    case EqGlyph::Hump:
        g.bezier({3, 17}, {8, 17}, {8, 6}, {12, 6});
        g.bezier({12, 6}, {16, 6}, {16, 17}, {21, 17}, true);
        return true;
    case EqGlyph::Plateau:
        g.polyline({{2, 17}, {5, 17}, {8, 7}, {16, 7}, {19, 17}, {22, 17}});
        return true;
    case EqGlyph::TwoCircles:
        g.ellipse(3, 5, 11, 14);
        g.ellipse(10, 5, 11, 14);
        return true;
    case EqGlyph::ChevronDown:
        g.polyline({{6, 9}, {12, 15}, {18, 9}});
        return true;
    case EqGlyph::Headphones:
        g.arc(4.5, 3.5, 15, 15, 180, 180);
        g.rectangle(3, 11, 4.5, 8);
        g.rectangle(16.5, 11, 4.5, 8);
        return true;
    case EqGlyph::Reset:
        g.arc(5, 5, 14, 14, 180, -315);
        g.polyline({{5, 5}, {5, 10}, {10, 10}});
        return true;
    case EqGlyph::Save:
        g.rectangle(4, 3, 16, 18);
        g.rectangle(8, 3, 7, 6);
        g.rectangle(8, 14, 8, 7);
        return true;
    case EqGlyph::ChevronLeft:
        g.polyline({{15, 6}, {8, 12}, {15, 18}});
        return true;
    case EqGlyph::ChevronRight:
        g.polyline({{9, 6}, {16, 12}, {9, 18}});
        return true;
    case EqGlyph::List:
        g.rectangle(3, 4, 18, 16);
        g.polyline({{8, 5}, {8, 19}});
        g.polyline({{11, 9}, {18, 9}});
        g.polyline({{11, 14}, {18, 14}});
        return true;
    case EqGlyph::Info:
        g.ellipse(3, 3, 18, 18);
        g.polyline({{12, 11}, {12, 17}});
        // The dot of the i: a tenth of a unit that the round caps turn into a dot.
        g.polyline({{12, 7}, {12.1f, 7}});
        return true;
    }
    return false;
}

} // namespace

void glyph(Canvas& canvas, EqGlyph kind, PointF centre, Color colour, float size)
{
    // A zero or non-finite scale would put the whole context into an error state.
    if (!(size > 0.0f) || !std::isfinite(size) || !std::isfinite(centre.x) || !std::isfinite(centre.y))
        return;
    canvas.save();
    canvas.newPath();
    // The figures are built on the grid's scale; the pen is applied afterwards in world units.
    canvas.translate(centre.x - size / 2.0, centre.y - size / 2.0);
    canvas.scale(size / 24.0, size / 24.0);
    const bool built = buildFigures(Grid{canvas}, kind);
    canvas.restore();
    if (!built) {
        canvas.newPath();
        return;
    }
    canvas.save();
    canvas.setColour(colour);
    canvas.setLineWidth(1.45);
    canvas.setLineCap(LineCap::Round);
    canvas.setLineJoin(LineJoin::Round);
    canvas.stroke();
    canvas.restore();
}

} // namespace olventra::glass
