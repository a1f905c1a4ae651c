#pragma once

#include "glass/canvas.h"
#include "glass/gdiplus/gdiplus_api.h"

#include <memory>
#include <vector>

namespace olventra::glass {

// The canvas over a GDI+ graphics drawing onto a width × height pixel target; the graphics stays
// the caller's. GDI+ keeps neither a current path nor a source, and its saved states hold only
// the clip and the modes, so the canvas keeps those itself, as Cairo does: the path in device
// pixels (each point placed with the transform of its own call), the source locked to the user
// space in which it was set.
class GdiplusCanvas final : public Canvas
{
public:
    GdiplusCanvas(Gdiplus::GpGraphics* graphics, int width, int height);
    ~GdiplusCanvas() override;
    GdiplusCanvas(const GdiplusCanvas&) = delete;
    GdiplusCanvas& operator=(const GdiplusCanvas&) = delete;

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

    // For the text: the graphics drawn on now (a mask's while one is open), set up with the modes
    // of the current state and `world` as its world transform.
    Gdiplus::GpGraphics* prepare(const Transform& world);

private:
    struct Gradient;
    struct State {
        Transform transform;
        Antialias antialias = Antialias::Default;
        FillRule fillRule = FillRule::Winding;
        double lineWidth = 2.0;
        LineCap cap = LineCap::Butt;
        LineJoin join = LineJoin::Miter;
        Operator op = Operator::Over;
        Color colour = 0xff000000;
        std::shared_ptr<const Gradient> gradient; // in device pixels; none for a plain colour
        Gdiplus::GpGraphics* savedOn = nullptr;
        Gdiplus::GraphicsState saved = 0;
    };
    struct Layer;

    void startFigure(double deviceX, double deviceY);
    void addDevicePoint(double deviceX, double deviceY, BYTE type);
    void continueFigure();
    void addArc(double cx, double cy, double radius, double angle0, double angle1);
    // The path's points and types, without a last figure of a lone point; `toWorld` maps them.
    Gdiplus::GpPath* buildPath(const Transform* toWorld) const;
    Gdiplus::GpBrush* makeBrush(const Transform* toWorld) const;
    void fillDevice(Gdiplus::GpPath* path);
    // Premultiplied pixels, `rowPixels` a row, drawn through `world`.
    void drawScaled(const std::uint32_t* pixels, int rowPixels, int width, int height, const Transform& world,
                    Filter filter, Extend extend);
    // The bitmap's width × height pixels from (left, top), drawn at the world's origin.
    void drawBitmap(Gdiplus::GpBitmap* bitmap, int left, int top, int width, int height, const Transform& world,
                    Filter filter);

    Gdiplus::GpGraphics* base_;
    Gdiplus::GpGraphics* graphics_;
    int width_;
    int height_;
    Gdiplus::GpMatrix* matrix_ = nullptr;
    State state_;
    std::vector<State> saved_;
    std::vector<std::unique_ptr<Layer>> layers_;
    // Where graphics_'s pixels start on the target: a mask's layer covers only the clip's bounds.
    int offsetX_ = 0;
    int offsetY_ = 0;

    std::vector<Gdiplus::PointF> points_;
    std::vector<BYTE> types_;
    std::size_t figureStart_ = 0;
    bool hasCurrent_ = false;
    bool figureClosed_ = false;
    double currentX_ = 0.0;
    double currentY_ = 0.0;
    double startX_ = 0.0;
    double startY_ = 0.0;
};

} // namespace olventra::glass
