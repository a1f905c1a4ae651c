#pragma once

#include "glass/geometry.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace olventra::glass {

class Fonts;
class Picture;

enum class LineCap { Butt, Round };
enum class LineJoin { Miter, Round };
enum class FillRule { Winding, EvenOdd };
// How edges are smoothed: Fast samples fewer points per pixel than Default, None not at all.
enum class Antialias { Default, None, Fast };
// Compositing: Over blends the source onto the target, Source replaces the target.
enum class Operator { Over, Source };
// Sampling of a picture drawn scaled.
enum class Filter { Good, Bilinear };
// What a gradient or picture shows beyond its ends.
enum class Extend { None, Pad, Repeat };

// An affine transform from user space to device pixels, as x' = xx·x + xy·y + x0,
// y' = yx·x + yy·y + y0.
struct Transform {
    double xx = 1.0;
    double yx = 0.0;
    double xy = 0.0;
    double yy = 1.0;
    double x0 = 0.0;
    double y0 = 0.0;
    bool operator==(const Transform&) const = default;

    // Scales and shifts only, with both scales positive: what kept pictures can follow.
    bool axisAligned() const { return xy == 0.0 && yx == 0.0 && xx > 0.0 && yy > 0.0; }
};

struct GradientStop {
    double offset = 0.0;
    Color colour = 0;
};

struct DevicePoint {
    double x = 0.0;
    double y = 0.0;
};

// The drawing kit's surface: a path, a source (colour, gradient) and the state that decides how
// the path is filled or stroked, clipped and transformed, as the painting code uses them. One
// backend implements it per window system (source/glass/cairo on Linux). Angles are in radians,
// lengths in user units; save() and restore() bracket every state change.
class Canvas
{
public:
    virtual ~Canvas() = default;

    virtual void save() = 0;
    virtual void restore() = 0;

    virtual Transform transform() const = 0;
    virtual void setTransform(const Transform& transform) = 0;
    virtual void translate(double x, double y) = 0;
    virtual void scale(double x, double y) = 0;
    virtual DevicePoint toDevice(double x, double y) const = 0;

    virtual Antialias antialias() const = 0;
    virtual void setAntialias(Antialias antialias) = 0;
    virtual void setFillRule(FillRule rule) = 0;
    virtual void setLineWidth(double width) = 0;
    virtual void setLineCap(LineCap cap) = 0;
    virtual void setLineJoin(LineJoin join) = 0;
    virtual void setOperator(Operator op) = 0;

    virtual void setColour(Color colour) = 0;
    // A linear gradient from (x0, y0) to (x1, y1) in user units.
    virtual void setLinearGradient(double x0, double y0, double x1, double y1, std::span<const GradientStop> stops,
                                   Extend extend) = 0;

    virtual void newPath() = 0;
    virtual void newSubPath() = 0;
    virtual void moveTo(double x, double y) = 0;
    virtual void lineTo(double x, double y) = 0;
    virtual void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) = 0;
    // Clockwise on screen from angle0 to angle1; arcNegative runs the other way.
    virtual void arc(double cx, double cy, double radius, double angle0, double angle1) = 0;
    virtual void arcNegative(double cx, double cy, double radius, double angle0, double angle1) = 0;
    virtual void rectangle(double x, double y, double width, double height) = 0;
    virtual void closePath() = 0;

    // fill, stroke and clip use up the path.
    virtual void fill() = 0;
    virtual void stroke() = 0;
    virtual void clip() = 0;
    // The source over the whole clip.
    virtual void paint() = 0;

    // Everything drawn between the two calls becomes a coverage mask, through which the source
    // that was set before beginMask is painted.
    virtual void beginMask() = 0;
    virtual void paintThroughMask() = 0;

    // A blank picture of width × height device pixels in `picture`, reusing the one held there;
    // false (and `picture` emptied) when it cannot be made.
    virtual bool makePicture(std::unique_ptr<Picture>& picture, int width, int height) = 0;
    // The picture with its top-left corner at (x, y) in user units, over its own rectangle.
    virtual void drawPicture(Picture& picture, double x, double y, Filter filter) = 0;
    // Borrowed premultiplied 0xAARRGGBB pixels, `stride` bytes per row, with their top-left corner
    // at (x, y) in user units and each pixel scaleX × scaleY units large. They may be rewritten as
    // soon as the call returns.
    virtual void drawPixels(const std::uint32_t* pixels, int width, int height, int stride, double x, double y,
                            double scaleX, double scaleY, Filter filter, Extend extend) = 0;

    // One line of UTF-8 text in `box`: never wrapped, vertically centred, horizontally centred or
    // left-aligned. A text wider than the box is drawn narrower, by Fonts::maximumSqueeze at most;
    // one that still does not fit is also ended with "…". `size` is the font size in user units.
    virtual void text(const Fonts& fonts, std::string_view utf8, RectF box, float size, Color colour, bool centred,
                      bool bold) = 0;
    // Width of the text as drawn, in user units.
    virtual double textWidth(const Fonts& fonts, std::string_view utf8, float size, bool bold) = 0;
};

// A raster picture in device pixels (premultiplied alpha), kept between frames.
class Picture
{
public:
    virtual ~Picture() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Draws into the picture, starting from the identity transform; valid until the picture is
    // remade.
    virtual Canvas& canvas() = 0;
};

// Decodes a PNG file's bytes; null when they are not one. Defined by the backend.
std::unique_ptr<Picture> decodePng(std::span<const std::uint8_t> bytes);

} // namespace olventra::glass
