#include "glass/brand.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

namespace olventra::brand {

namespace {

struct GridPoint {
    float x;
    float y;
};

// The emblem: a teal hexagon crossed by the compressor's bent transfer line, a light rising
// stroke and a dark flat one, each with a lighter facet along its upper edge.
void polygon(glass::Canvas& canvas, float x, float y, float w, float h, glass::Color colour,
             std::initializer_list<GridPoint> points)
{
    canvas.newPath();
    bool first = true;
    for (const GridPoint p : points) {
        const double px = x + w * p.x / 64.0;
        const double py = y + h * p.y / 64.0;
        if (first)
            canvas.moveTo(px, py);
        else
            canvas.lineTo(px, py);
        first = false;
    }
    canvas.closePath();
    canvas.setColour(colour);
    canvas.fill();
}

} // namespace

void draw(glass::Canvas& canvas, float x, float y, float w, float h)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return;
    canvas.save();
    canvas.setFillRule(glass::FillRule::EvenOdd);
    polygon(canvas, x, y, w, h, 0xFF5DD5C1, {{32, 2}, {58, 17}, {58, 47}, {32, 62}, {6, 47}, {6, 17}});
    polygon(canvas, x, y, w, h, 0xFFC3FFED, {{11, 49}, {11, 41}, {29, 20}, {38, 20}, {38, 27}, {19, 49}});
    polygon(canvas, x, y, w, h, 0xFF38B5AD, {{36, 20}, {50, 20}, {54, 24.5f}, {50, 29}, {36, 29}, {33, 24.5f}});
    polygon(canvas, x, y, w, h, 0xFFEDFFF7, {{11, 41}, {29, 20}, {33, 20}, {14, 43}});
    polygon(canvas, x, y, w, h, 0xFF5CE3C8, {{33, 24.5f}, {36, 20}, {50, 20}, {54, 24.5f}});
    canvas.restore();
}

Picture openLogo()
{
    std::unique_ptr<glass::Picture> picture = glass::decodePng(brim::chrome::brimAudio);
    if (!picture)
        return nullptr;
    auto logo = std::make_unique<Logo>();
    logo->picture = std::move(picture);
    return logo;
}

namespace {

// The shrunk copy for a corner at device (x, y) and the given scales; null when it cannot be made.
glass::Picture* shrunkFor(glass::Canvas& canvas, Logo& logo, double x, double y, double scaleX, double scaleY,
                          int width, int height)
{
    const double fractionX = x - std::floor(x);
    const double fractionY = y - std::floor(y);
    if (logo.shrunkValid && logo.scaleX == scaleX && logo.scaleY == scaleY && logo.fractionX == fractionX &&
        logo.fractionY == fractionY)
        return logo.shrunk.get();

    logo.shrunkValid = false;
    const double drawnWidth = std::ceil(fractionX + width * scaleX);
    const double drawnHeight = std::ceil(fractionY + height * scaleY);
    if (!(drawnWidth >= 1.0 && drawnHeight >= 1.0 && drawnWidth <= 4096.0 && drawnHeight <= 4096.0))
        return nullptr;
    if (!canvas.makePicture(logo.shrunk, static_cast<int>(drawnWidth), static_cast<int>(drawnHeight)))
        return nullptr;
    glass::Canvas& shrinking = logo.shrunk->canvas();
    shrinking.translate(fractionX, fractionY);
    shrinking.scale(scaleX, scaleY);
    shrinking.drawPicture(*logo.picture, 0.0, 0.0, glass::Filter::Good);
    logo.scaleX = scaleX;
    logo.scaleY = scaleY;
    logo.fractionX = fractionX;
    logo.fractionY = fractionY;
    logo.shrunkValid = true;
    return logo.shrunk.get();
}

} // namespace

void drawLogo(glass::Canvas& canvas, Logo* logo, glass::RectF box)
{
    if (!logo || !logo->picture)
        return;
    const int width = logo->picture->width();
    const int height = logo->picture->height();
    // A non-finite transform would put the whole context into an error state.
    if (width <= 0 || height <= 0 || !(box.width > 0.0f) || !(box.height > 0.0f) || !std::isfinite(box.x) ||
        !std::isfinite(box.y) || !std::isfinite(box.width) || !std::isfinite(box.height))
        return;
    // Fitted, not stretched: the picture is wider than its box.
    const double scale = std::min(box.width / static_cast<double>(width), box.height / static_cast<double>(height));
    const double left = box.x + (box.width - width * scale) / 2.0;
    const double top = box.y + (box.height - height * scale) / 2.0;

    const glass::Transform matrix = canvas.transform();
    if (matrix.axisAligned()) {
        const glass::DevicePoint corner = canvas.toDevice(left, top);
        if (glass::Picture* shrunk =
                shrunkFor(canvas, *logo, corner.x, corner.y, scale * matrix.xx, scale * matrix.yy, width, height)) {
            canvas.save();
            canvas.setTransform(glass::Transform{});
            canvas.drawPicture(*shrunk, std::floor(corner.x), std::floor(corner.y), glass::Filter::Good);
            canvas.restore();
            return;
        }
    }
    canvas.save();
    canvas.translate(left, top);
    canvas.scale(scale, scale);
    canvas.drawPicture(*logo->picture, 0.0, 0.0, glass::Filter::Good);
    canvas.restore();
}

} // namespace olventra::brand
