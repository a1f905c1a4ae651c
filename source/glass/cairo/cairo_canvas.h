#pragma once

#include "glass/canvas.h"

#include <cairo.h>

namespace olventra::glass {

// The canvas over a Cairo context, which stays the caller's: the canvas keeps no drawing state
// of its own, so the context may also be used directly between calls.
class CairoCanvas final : public Canvas
{
public:
    explicit CairoCanvas(cairo_t* cr) : cr_(cr) {}
    ~CairoCanvas() override;
    CairoCanvas(const CairoCanvas&) = delete;
    CairoCanvas& operator=(const CairoCanvas&) = delete;

    cairo_t* context() const { return cr_; }

    void save() override;
    void restore() override;

    Transform transform() const override;
    void setTransform(const Transform& transform) override;
    void translate(double x, double y) override;
    void scale(double x, double y) override;
    DevicePoint toDevice(double x, double y) const override;

    Antialias antialias() const override;
    void setAntialias(Antialias antialias) override;
    void setFillRule(FillRule rule) override;
    void setLineWidth(double width) override;
    void setLineCap(LineCap cap) override;
    void setLineJoin(LineJoin join) override;
    void setOperator(Operator op) override;

    void setColour(Color colour) override;
    void setLinearGradient(double x0, double y0, double x1, double y1, std::span<const GradientStop> stops,
                           Extend extend) override;

    void newPath() override;
    void newSubPath() override;
    void moveTo(double x, double y) override;
    void lineTo(double x, double y) override;
    void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void arc(double cx, double cy, double radius, double angle0, double angle1) override;
    void arcNegative(double cx, double cy, double radius, double angle0, double angle1) override;
    void rectangle(double x, double y, double width, double height) override;
    void closePath() override;

    void fill() override;
    void stroke() override;
    void clip() override;
    void paint() override;

    void beginMask() override;
    void paintThroughMask() override;

    bool makePicture(std::unique_ptr<Picture>& picture, int width, int height) override;
    void drawPicture(Picture& picture, double x, double y, Filter filter) override;
    void drawPixels(const std::uint32_t* pixels, int width, int height, int stride, double x, double y, double scaleX,
                    double scaleY, Filter filter, Extend extend) override;

    void text(const Fonts& fonts, std::string_view utf8, RectF box, float size, Color colour, bool centred,
              bool bold) override;
    double textWidth(const Fonts& fonts, std::string_view utf8, float size, bool bold) override;

private:
    cairo_t* cr_;
};

// The image surface behind a picture made by the Cairo backend (the platform layer and tests
// read its pixels); null for a picture of another backend.
cairo_surface_t* cairoSurface(Picture& picture);

} // namespace olventra::glass
