#include "glass/gdiplus/gdiplus_canvas.h"

#include "glass/gdiplus/gdiplus_fonts.h"
#include "glass/gdiplus/gdiplus_picture.h"
#include "glass/gdiplus/resample.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace olventra::glass {

namespace {

constexpr double pi = std::numbers::pi;

DevicePoint apply(const Transform& t, double x, double y)
{
    return {t.xx * x + t.xy * y + t.x0, t.yx * x + t.yy * y + t.y0};
}

// False for a transform that flattens the plane, which has no inverse.
bool invert(const Transform& t, Transform& inverse)
{
    const double determinant = t.xx * t.yy - t.xy * t.yx;
    if (!(std::abs(determinant) > 1e-12) || !std::isfinite(determinant))
        return false;
    inverse.xx = t.yy / determinant;
    inverse.xy = -t.xy / determinant;
    inverse.yx = -t.yx / determinant;
    inverse.yy = t.xx / determinant;
    inverse.x0 = -(inverse.xx * t.x0 + inverse.xy * t.y0);
    inverse.y0 = -(inverse.yx * t.x0 + inverse.yy * t.y0);
    return true;
}

Transform multiply(const Transform& t, const Transform& then)
{
    // `then` applied first, as Cairo's translate and scale do.
    Transform r;
    r.xx = t.xx * then.xx + t.xy * then.yx;
    r.xy = t.xx * then.xy + t.xy * then.yy;
    r.yx = t.yx * then.xx + t.yy * then.yx;
    r.yy = t.yx * then.xy + t.yy * then.yy;
    r.x0 = t.xx * then.x0 + t.xy * then.y0 + t.x0;
    r.y0 = t.yx * then.x0 + t.yy * then.y0 + t.y0;
    return r;
}

std::uint32_t premultiplied(Color colour)
{
    const std::uint32_t alpha = colour >> 24;
    const auto scaled = [alpha](std::uint32_t channel) { return (channel * alpha + 127) / 255; };
    return (alpha << 24) | (scaled((colour >> 16) & 0xFF) << 16) | (scaled((colour >> 8) & 0xFF) << 8) |
           scaled(colour & 0xFF);
}

} // namespace

struct GdiplusCanvas::Gradient {
    double x0 = 0.0; // device pixels
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    std::vector<GradientStop> stops; // sorted by offset
    Extend extend = Extend::Pad;
};

// A mask being drawn: its own pixels over the clip's bounds on the target, whose alpha becomes
// the coverage.
struct GdiplusCanvas::Layer {
    std::vector<std::uint32_t> pixels;
    int left = 0; // on the target
    int top = 0;
    int width = 0;
    int height = 0;
    Gdiplus::GpBitmap* bitmap = nullptr;
    Gdiplus::GpGraphics* graphics = nullptr;
    Gdiplus::GpGraphics* parent = nullptr;
    int parentX = 0;
    int parentY = 0;

    ~Layer()
    {
        if (graphics)
            gdip::GdipDeleteGraphics(graphics);
        if (bitmap)
            gdip::GdipDisposeImage(bitmap);
    }
};

namespace {

void setUpGraphics(Gdiplus::GpGraphics* graphics)
{
    // Pixel centres at half units, as in Cairo: a rectangle on whole units covers whole pixels.
    gdip::GdipSetPixelOffsetMode(graphics, gdip::PixelOffsetModeHalf);
    gdip::GdipSetCompositingQuality(graphics, gdip::CompositingQualityHighSpeed);
}

} // namespace

GdiplusCanvas::GdiplusCanvas(Gdiplus::GpGraphics* graphics, int width, int height)
    : base_(graphics), graphics_(graphics), width_(width), height_(height)
{
    if (gdip::GdipCreateMatrix(&matrix_) != gdip::Ok)
        matrix_ = nullptr;
    if (graphics_)
        setUpGraphics(graphics_);
}

GdiplusCanvas::~GdiplusCanvas()
{
    layers_.clear();
    if (matrix_)
        gdip::GdipDeleteMatrix(matrix_);
}

void GdiplusCanvas::save()
{
    State kept = state_;
    kept.savedOn = graphics_;
    if (!graphics_ || gdip::GdipSaveGraphics(graphics_, &kept.saved) != gdip::Ok)
        kept.savedOn = nullptr;
    saved_.push_back(std::move(kept));
}

void GdiplusCanvas::restore()
{
    if (saved_.empty())
        return;
    State kept = std::move(saved_.back());
    saved_.pop_back();
    // The clip lives in the graphics; a restore that crosses a mask's bracket has none to bring back.
    if (kept.savedOn && kept.savedOn == graphics_)
        gdip::GdipRestoreGraphics(graphics_, kept.saved);
    state_ = std::move(kept);
    state_.savedOn = nullptr;
}

Transform GdiplusCanvas::transform() const
{
    return state_.transform;
}

void GdiplusCanvas::setTransform(const Transform& transform)
{
    state_.transform = transform;
}

void GdiplusCanvas::translate(double x, double y)
{
    state_.transform = multiply(state_.transform, Transform{1.0, 0.0, 0.0, 1.0, x, y});
}

void GdiplusCanvas::scale(double x, double y)
{
    state_.transform = multiply(state_.transform, Transform{x, 0.0, 0.0, y, 0.0, 0.0});
}

DevicePoint GdiplusCanvas::toDevice(double x, double y) const
{
    return apply(state_.transform, x, y);
}

Antialias GdiplusCanvas::antialias() const
{
    return state_.antialias;
}

void GdiplusCanvas::setAntialias(Antialias antialias)
{
    state_.antialias = antialias;
}

void GdiplusCanvas::setFillRule(FillRule rule)
{
    state_.fillRule = rule;
}

void GdiplusCanvas::setLineWidth(double width)
{
    state_.lineWidth = width;
}

void GdiplusCanvas::setLineCap(LineCap cap)
{
    state_.cap = cap;
}

void GdiplusCanvas::setLineJoin(LineJoin join)
{
    state_.join = join;
}

void GdiplusCanvas::setOperator(Operator op)
{
    state_.op = op;
}

void GdiplusCanvas::setColour(Color colour)
{
    state_.colour = colour;
    state_.gradient.reset();
}

void GdiplusCanvas::setLinearGradient(double x0, double y0, double x1, double y1, std::span<const GradientStop> stops,
                                      Extend extend)
{
    auto gradient = std::make_shared<Gradient>();
    const DevicePoint start = toDevice(x0, y0);
    const DevicePoint end = toDevice(x1, y1);
    // Locked to this user space, as a Cairo source is: the line of equal colour stays at right
    // angles to the gradient in user space, so the device gradient runs along the mapped normal.
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = dx * dx + dy * dy;
    Transform inverse;
    if (length > 0.0 && invert(state_.transform, inverse)) {
        const double nx = dx / length;
        const double ny = dy / length;
        // t(p) = (T⁻¹p − start)·n, so in device space its gradient is T⁻ᵀn.
        const double mx = inverse.xx * nx + inverse.yx * ny;
        const double my = inverse.xy * nx + inverse.yy * ny;
        const double m2 = mx * mx + my * my;
        gradient->x0 = start.x;
        gradient->y0 = start.y;
        gradient->x1 = start.x + mx / m2;
        gradient->y1 = start.y + my / m2;
    } else {
        gradient->x0 = start.x;
        gradient->y0 = start.y;
        gradient->x1 = end.x;
        gradient->y1 = end.y;
    }
    gradient->stops.assign(stops.begin(), stops.end());
    for (GradientStop& stop : gradient->stops)
        stop.offset = std::clamp(std::isfinite(stop.offset) ? stop.offset : 0.0, 0.0, 1.0);
    std::stable_sort(gradient->stops.begin(), gradient->stops.end(),
                     [](const GradientStop& a, const GradientStop& b) { return a.offset < b.offset; });
    gradient->extend = extend;
    state_.gradient = std::move(gradient);
}

void GdiplusCanvas::newPath()
{
    points_.clear();
    types_.clear();
    figureStart_ = 0;
    hasCurrent_ = false;
    figureClosed_ = false;
}

void GdiplusCanvas::newSubPath()
{
    hasCurrent_ = false;
}

void GdiplusCanvas::startFigure(double deviceX, double deviceY)
{
    // A figure of a lone point draws nothing; drop it rather than hand it to GDI+.
    if (points_.size() == figureStart_ + 1) {
        points_.pop_back();
        types_.pop_back();
    }
    figureStart_ = points_.size();
    points_.emplace_back(static_cast<float>(deviceX), static_cast<float>(deviceY));
    types_.push_back(gdip::PathPointTypeStart);
    hasCurrent_ = true;
    figureClosed_ = false;
    currentX_ = startX_ = deviceX;
    currentY_ = startY_ = deviceY;
}

void GdiplusCanvas::continueFigure()
{
    // After a close, drawing goes on from the closed figure's start, in a figure of its own.
    if (figureClosed_)
        startFigure(currentX_, currentY_);
}

void GdiplusCanvas::addDevicePoint(double deviceX, double deviceY, BYTE type)
{
    points_.emplace_back(static_cast<float>(deviceX), static_cast<float>(deviceY));
    types_.push_back(type);
    currentX_ = deviceX;
    currentY_ = deviceY;
}

void GdiplusCanvas::moveTo(double x, double y)
{
    const DevicePoint p = toDevice(x, y);
    startFigure(p.x, p.y);
}

void GdiplusCanvas::lineTo(double x, double y)
{
    if (!hasCurrent_) {
        moveTo(x, y);
        return;
    }
    continueFigure();
    const DevicePoint p = toDevice(x, y);
    addDevicePoint(p.x, p.y, gdip::PathPointTypeLine);
}

void GdiplusCanvas::curveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (!hasCurrent_)
        moveTo(x1, y1);
    continueFigure();
    const DevicePoint a = toDevice(x1, y1);
    const DevicePoint b = toDevice(x2, y2);
    const DevicePoint c = toDevice(x3, y3);
    addDevicePoint(a.x, a.y, gdip::PathPointTypeBezier);
    addDevicePoint(b.x, b.y, gdip::PathPointTypeBezier);
    addDevicePoint(c.x, c.y, gdip::PathPointTypeBezier);
}

void GdiplusCanvas::addArc(double cx, double cy, double radius, double angle0, double angle1)
{
    // As Cairo: a line from the current point to the arc's start, then Bézier pieces of at most
    // a quarter turn each.
    const double startX = cx + radius * std::cos(angle0);
    const double startY = cy + radius * std::sin(angle0);
    if (hasCurrent_)
        lineTo(startX, startY);
    else
        moveTo(startX, startY);
    const double sweep = angle1 - angle0;
    if (!(radius > 0.0) || sweep == 0.0 || !std::isfinite(sweep))
        return;
    const int pieces = std::clamp(static_cast<int>(std::ceil(std::abs(sweep) / (pi / 2.0) - 1e-9)), 1, 4096);
    const double step = sweep / pieces;
    const double handle = 4.0 / 3.0 * std::tan(step / 4.0) * radius;
    double angle = angle0;
    for (int i = 0; i < pieces; ++i) {
        const double next = angle + step;
        const double c0 = std::cos(angle);
        const double s0 = std::sin(angle);
        const double c1 = std::cos(next);
        const double s1 = std::sin(next);
        curveTo(cx + radius * c0 - handle * s0, cy + radius * s0 + handle * c0, cx + radius * c1 + handle * s1,
                cy + radius * s1 - handle * c1, cx + radius * c1, cy + radius * s1);
        angle = next;
    }
}

void GdiplusCanvas::arc(double cx, double cy, double radius, double angle0, double angle1)
{
    if (!std::isfinite(angle0) || !std::isfinite(angle1))
        return;
    if (angle1 < angle0) {
        // Turned forward by whole turns until it is no longer behind the start.
        const double behind = std::fmod(angle1 - angle0, 2.0 * pi);
        angle1 = angle0 + (behind == 0.0 ? 0.0 : behind + 2.0 * pi);
    }
    addArc(cx, cy, radius, angle0, angle1);
}

void GdiplusCanvas::arcNegative(double cx, double cy, double radius, double angle0, double angle1)
{
    if (!std::isfinite(angle0) || !std::isfinite(angle1))
        return;
    if (angle1 > angle0) {
        const double ahead = std::fmod(angle1 - angle0, 2.0 * pi);
        angle1 = angle0 + (ahead == 0.0 ? 0.0 : ahead - 2.0 * pi);
    }
    addArc(cx, cy, radius, angle0, angle1);
}

void GdiplusCanvas::rectangle(double x, double y, double width, double height)
{
    moveTo(x, y);
    lineTo(x + width, y);
    lineTo(x + width, y + height);
    lineTo(x, y + height);
    closePath();
}

void GdiplusCanvas::closePath()
{
    if (!hasCurrent_ || figureClosed_)
        return;
    if (points_.size() > figureStart_ + 1)
        types_.back() |= gdip::PathPointTypeCloseSubpath;
    figureClosed_ = true;
    currentX_ = startX_;
    currentY_ = startY_;
}

Gdiplus::GpPath* GdiplusCanvas::buildPath(const Transform* toWorld) const
{
    std::size_t count = points_.size();
    if (count == figureStart_ + 1)
        --count;
    const Gdiplus::FillMode mode =
        state_.fillRule == FillRule::EvenOdd ? gdip::FillModeAlternate : gdip::FillModeWinding;
    Gdiplus::GpPath* path = nullptr;
    if (count == 0) {
        if (gdip::GdipCreatePath(mode, &path) != gdip::Ok)
            return nullptr;
        return path;
    }
    const Gdiplus::PointF* points = points_.data();
    std::vector<Gdiplus::PointF> mapped;
    if (toWorld) {
        mapped.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const DevicePoint p = apply(*toWorld, points_[i].X, points_[i].Y);
            mapped.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        }
        points = mapped.data();
    }
    if (gdip::GdipCreatePath2(points, types_.data(), static_cast<INT>(count), mode, &path) != gdip::Ok)
        return nullptr;
    return path;
}

Gdiplus::GpBrush* GdiplusCanvas::makeBrush(const Transform* world) const
{
    Gdiplus::GpSolidFill* solid = nullptr;
    const Gradient* gradient = state_.gradient.get();
    if (!gradient || gradient->stops.empty()) {
        if (gdip::GdipCreateSolidFill(gradient ? 0u : state_.colour, &solid) != gdip::Ok)
            return nullptr;
        return solid;
    }
    const std::vector<GradientStop>& stops = gradient->stops;
    double x0 = gradient->x0;
    double y0 = gradient->y0;
    double x1 = gradient->x1;
    double y1 = gradient->y1;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = dx * dx + dy * dy;
    if (!(length > 1e-12) || !std::isfinite(length)) {
        if (gdip::GdipCreateSolidFill(gradient->extend == Extend::None ? 0u : stops.back().colour, &solid) != gdip::Ok)
            return nullptr;
        return solid;
    }

    // GDI+ gradients only repeat beyond their ends; padding (or nothing) is a gradient stretched
    // over the whole target with flat ends, its stops moved to match.
    double from = 0.0;
    double to = 1.0;
    if (gradient->extend != Extend::Repeat) {
        for (const auto& [cx, cy] : {std::pair{0.0, 0.0}, std::pair{double(width_), 0.0},
                                     std::pair{0.0, double(height_)}, std::pair{double(width_), double(height_)}}) {
            const double t = ((cx - x0) * dx + (cy - y0) * dy) / length;
            from = std::min(from, t - 1.0);
            to = std::max(to, t + 1.0);
        }
    }
    std::vector<Gdiplus::ARGB> colours;
    std::vector<Gdiplus::REAL> positions;
    const auto add = [&](double t, Color colour) {
        positions.push_back(static_cast<Gdiplus::REAL>((t - from) / (to - from)));
        colours.push_back(colour);
    };
    const bool clear = gradient->extend == Extend::None;
    if (from < 0.0)
        add(from, clear ? 0u : stops.front().colour);
    if (clear && from < 0.0)
        add(stops.front().offset - 1e-6, 0u);
    for (const GradientStop& stop : stops)
        add(stop.offset, stop.colour);
    if (clear && to > 1.0)
        add(stops.back().offset + 1e-6, 0u);
    if (to > 1.0)
        add(to, clear ? 0u : stops.back().colour);
    if (positions.front() > 0.0f) {
        positions.insert(positions.begin(), 0.0f);
        colours.insert(colours.begin(), colours.front());
    }
    if (positions.back() < 1.0f) {
        positions.push_back(1.0f);
        colours.push_back(colours.back());
    }
    positions.front() = 0.0f;
    positions.back() = 1.0f;
    double startX = x0 + from * dx;
    double startY = y0 + from * dy;
    double endX = x0 + to * dx;
    double endY = y0 + to * dy;

    if (world) {
        // The brush is given in the world space the drawing uses.
        Transform inverse;
        if (!invert(*world, inverse))
            return nullptr;
        const double ex = endX - startX;
        const double ey = endY - startY;
        const double e2 = ex * ex + ey * ey;
        const double nx = ex / e2;
        const double ny = ey / e2;
        const double mx = world->xx * nx + world->yx * ny;
        const double my = world->xy * nx + world->yy * ny;
        const double m2 = mx * mx + my * my;
        const DevicePoint start = apply(inverse, startX, startY);
        startX = start.x;
        startY = start.y;
        endX = start.x + mx / m2;
        endY = start.y + my / m2;
    }
    const Gdiplus::PointF start(static_cast<float>(startX), static_cast<float>(startY));
    const Gdiplus::PointF end(static_cast<float>(endX), static_cast<float>(endY));
    Gdiplus::GpLineGradient* brush = nullptr;
    if (gdip::GdipCreateLineBrush(&start, &end, colours.front(), colours.back(), gdip::WrapModeTile, &brush) !=
        gdip::Ok)
        return nullptr;
    gdip::GdipSetLinePresetBlend(brush, colours.data(), positions.data(), static_cast<INT>(colours.size()));
    return brush;
}

Gdiplus::GpGraphics* GdiplusCanvas::prepare(const Transform& world)
{
    if (!graphics_)
        return nullptr;
    gdip::GdipSetSmoothingMode(graphics_, state_.antialias == Antialias::None ? gdip::SmoothingModeNone
                                                                              : gdip::SmoothingModeAntiAlias);
    gdip::GdipSetCompositingMode(graphics_, state_.op == Operator::Source ? gdip::CompositingModeSourceCopy
                                                                          : gdip::CompositingModeSourceOver);
    if (matrix_) {
        gdip::GdipSetMatrixElements(matrix_, static_cast<Gdiplus::REAL>(world.xx), static_cast<Gdiplus::REAL>(world.yx),
                                    static_cast<Gdiplus::REAL>(world.xy), static_cast<Gdiplus::REAL>(world.yy),
                                    static_cast<Gdiplus::REAL>(world.x0 - offsetX_),
                                    static_cast<Gdiplus::REAL>(world.y0 - offsetY_));
        gdip::GdipSetWorldTransform(graphics_, matrix_);
    }
    return graphics_;
}

void GdiplusCanvas::fillDevice(Gdiplus::GpPath* path)
{
    Gdiplus::GpGraphics* graphics = prepare(Transform{});
    Gdiplus::GpBrush* brush = makeBrush(nullptr);
    if (graphics && brush)
        gdip::GdipFillPath(graphics, brush, path);
    if (brush)
        gdip::GdipDeleteBrush(brush);
}

void GdiplusCanvas::fill()
{
    if (Gdiplus::GpPath* path = buildPath(nullptr)) {
        fillDevice(path);
        gdip::GdipDeletePath(path);
    }
    newPath();
}

void GdiplusCanvas::stroke()
{
    Transform inverse;
    if (state_.lineWidth > 0.0 && invert(state_.transform, inverse)) {
        // Stroked in user space, so the pen's width and ends follow the transform as in Cairo.
        Gdiplus::GpPath* path = buildPath(&inverse);
        Gdiplus::GpGraphics* graphics = path ? prepare(state_.transform) : nullptr;
        Gdiplus::GpBrush* brush = graphics ? makeBrush(&state_.transform) : nullptr;
        Gdiplus::GpPen* pen = nullptr;
        if (brush && gdip::GdipCreatePen2(brush, static_cast<Gdiplus::REAL>(state_.lineWidth), gdip::UnitWorld, &pen) ==
                         gdip::Ok) {
            const Gdiplus::LineCap cap = state_.cap == LineCap::Round ? gdip::LineCapRound : gdip::LineCapFlat;
            gdip::GdipSetPenLineCap197819(pen, cap, cap, gdip::DashCapFlat);
            gdip::GdipSetPenLineJoin(pen, state_.join == LineJoin::Round ? gdip::LineJoinRound : gdip::LineJoinMiter);
            gdip::GdipSetPenMiterLimit(pen, 10.0f);
            gdip::GdipDrawPath(graphics, pen, path);
            gdip::GdipDeletePen(pen);
        }
        if (brush)
            gdip::GdipDeleteBrush(brush);
        if (path)
            gdip::GdipDeletePath(path);
    }
    newPath();
}

void GdiplusCanvas::clip()
{
    if (Gdiplus::GpGraphics* graphics = prepare(Transform{})) {
        Gdiplus::GpPath* path = buildPath(nullptr);
        INT count = 0;
        if (path)
            gdip::GdipGetPointCount(path, &count);
        if (path && count > 0)
            gdip::GdipSetClipPath(graphics, path, gdip::CombineModeIntersect);
        else
            gdip::GdipSetClipRect(graphics, 0.0f, 0.0f, 0.0f, 0.0f, gdip::CombineModeIntersect);
        if (path)
            gdip::GdipDeletePath(path);
    }
    newPath();
}

void GdiplusCanvas::paint()
{
    Gdiplus::GpGraphics* graphics = prepare(Transform{});
    Gdiplus::GpBrush* brush = graphics ? makeBrush(nullptr) : nullptr;
    if (brush) {
        gdip::GdipFillRectangle(graphics, brush, 0.0f, 0.0f, static_cast<Gdiplus::REAL>(width_),
                                static_cast<Gdiplus::REAL>(height_));
        gdip::GdipDeleteBrush(brush);
    }
}

void GdiplusCanvas::beginMask()
{
    save();
    auto layer = std::make_unique<Layer>();
    layer->parent = graphics_;
    layer->parentX = offsetX_;
    layer->parentY = offsetY_;
    // The mask is drawn within the clip, as a Cairo group is: over the clip's bounds only.
    Gdiplus::Rect bounds(0, 0, 0, 0);
    if (graphics_) {
        prepare(Transform{});
        if (gdip::GdipGetVisibleClipBoundsI(graphics_, &bounds) != gdip::Ok)
            bounds = Gdiplus::Rect(0, 0, width_, height_);
    }
    layer->left = std::clamp(bounds.X, 0, std::max(width_, 0));
    layer->top = std::clamp(bounds.Y, 0, std::max(height_, 0));
    layer->width = std::clamp(bounds.X + bounds.Width, 0, std::max(width_, 0)) - layer->left;
    layer->height = std::clamp(bounds.Y + bounds.Height, 0, std::max(height_, 0)) - layer->top;
    bool made = graphics_ != nullptr && layer->width > 0 && layer->height > 0;
    if (made) {
        try {
            layer->pixels.assign(static_cast<std::size_t>(layer->width) * static_cast<std::size_t>(layer->height), 0u);
        } catch (const std::bad_alloc&) {
            made = false;
        }
    }
    made = made &&
           gdip::GdipCreateBitmapFromScan0(layer->width, layer->height, layer->width * 4, PixelFormat32bppPARGB,
                                           reinterpret_cast<BYTE*>(layer->pixels.data()), &layer->bitmap) == gdip::Ok;
    made = made && gdip::GdipGetImageGraphicsContext(layer->bitmap, &layer->graphics) == gdip::Ok;
    if (made) {
        setUpGraphics(layer->graphics);
        Gdiplus::GpRegion* region = nullptr;
        if (gdip::GdipCreateRegion(&region) == gdip::Ok) {
            if (gdip::GdipGetClip(graphics_, region) == gdip::Ok &&
                gdip::GdipTranslateRegionI(region, -layer->left, -layer->top) == gdip::Ok)
                gdip::GdipSetClipRegion(layer->graphics, region, gdip::CombineModeReplace);
            gdip::GdipDeleteRegion(region);
        }
    }
    // Without a layer the drawing up to paintThroughMask goes nowhere.
    graphics_ = made ? layer->graphics : nullptr;
    offsetX_ = layer->left;
    offsetY_ = layer->top;
    layers_.push_back(std::move(layer));
}

void GdiplusCanvas::paintThroughMask()
{
    if (layers_.empty())
        return;
    std::unique_ptr<Layer> layer = std::move(layers_.back());
    layers_.pop_back();
    graphics_ = layer->parent;
    offsetX_ = layer->parentX;
    offsetY_ = layer->parentY;
    restore();
    if (!graphics_ || !layer->graphics)
        return;
    gdip::GdipFlush(layer->graphics, gdip::FlushIntentionSync);

    // Only the rows and columns the mask covers are composited.
    const int width = layer->width;
    const int height = layer->height;
    int left = width;
    int right = -1;
    int top = height;
    int bottom = -1;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* row = layer->pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            if (row[x] >> 24) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = y;
            }
    }
    if (right < left)
        return;

    // The source over the layer, then scaled by the mask's coverage, in place.
    std::vector<std::uint32_t>& out = layer->pixels;
    std::vector<std::uint8_t> coverage(out.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        coverage[i] = static_cast<std::uint8_t>(out[i] >> 24);
    if (state_.gradient) {
        Gdiplus::GpBrush* brush = makeBrush(nullptr);
        if (!brush)
            return;
        gdip::GdipResetClip(layer->graphics);
        gdip::GdipResetWorldTransform(layer->graphics);
        gdip::GdipTranslateWorldTransform(layer->graphics, static_cast<Gdiplus::REAL>(-layer->left),
                                          static_cast<Gdiplus::REAL>(-layer->top), gdip::MatrixOrderPrepend);
        gdip::GdipSetCompositingMode(layer->graphics, gdip::CompositingModeSourceCopy);
        gdip::GdipSetSmoothingMode(layer->graphics, gdip::SmoothingModeNone);
        gdip::GdipFillRectangle(layer->graphics, brush, static_cast<Gdiplus::REAL>(layer->left),
                                static_cast<Gdiplus::REAL>(layer->top), static_cast<Gdiplus::REAL>(width),
                                static_cast<Gdiplus::REAL>(height));
        gdip::GdipDeleteBrush(brush);
        gdip::GdipFlush(layer->graphics, gdip::FlushIntentionSync);
    } else {
        std::fill(out.begin(), out.end(), premultiplied(state_.colour));
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint32_t a = coverage[i];
        const std::uint32_t v = out[i];
        const auto scaled = [a](std::uint32_t channel) { return (channel * a + 127) / 255; };
        out[i] = (scaled(v >> 24) << 24) | (scaled((v >> 16) & 0xFF) << 16) | (scaled((v >> 8) & 0xFF) << 8) |
                 scaled(v & 0xFF);
    }

    const int coveredWidth = right - left + 1;
    const int coveredHeight = bottom - top + 1;
    Gdiplus::GpBitmap* covered = nullptr;
    if (gdip::GdipCreateBitmapFromScan0(
            coveredWidth, coveredHeight, width * 4, PixelFormat32bppPARGB,
            reinterpret_cast<BYTE*>(out.data() + static_cast<std::size_t>(top) * width + left), &covered) != gdip::Ok)
        return;
    drawBitmap(covered, 0, 0, coveredWidth, coveredHeight,
               Transform{1.0, 0.0, 0.0, 1.0, double(layer->left + left), double(layer->top + top)}, Filter::Good);
    gdip::GdipDisposeImage(covered);
}

bool GdiplusCanvas::makePicture(std::unique_ptr<Picture>& picture, int width, int height)
{
    if (auto* kept = dynamic_cast<GdiplusPicture*>(picture.get())) {
        if (kept->remake(width, height))
            return true;
        picture.reset();
        return false;
    }
    auto made = std::make_unique<GdiplusPicture>();
    if (!made->remake(width, height)) {
        picture.reset();
        return false;
    }
    picture = std::move(made);
    return true;
}

void GdiplusCanvas::drawBitmap(Gdiplus::GpBitmap* bitmap, int left, int top, int width, int height,
                               const Transform& world, Filter filter)
{
    Gdiplus::GpGraphics* graphics = prepare(world);
    if (!graphics)
        return;
    // Moved by whole pixels only, the pixels are copied as they are.
    const bool copied = world.xx == 1.0 && world.yy == 1.0 && world.xy == 0.0 && world.yx == 0.0 &&
                        world.x0 == std::floor(world.x0) && world.y0 == std::floor(world.y0);
    gdip::GdipSetInterpolationMode(graphics, copied                   ? gdip::InterpolationModeNearestNeighbor
                                             : filter == Filter::Good ? gdip::InterpolationModeHighQualityBilinear
                                                                      : gdip::InterpolationModeBilinear);
    gdip::GdipDrawImageRectRect(graphics, bitmap, 0.0f, 0.0f, static_cast<Gdiplus::REAL>(width),
                                static_cast<Gdiplus::REAL>(height), static_cast<Gdiplus::REAL>(left),
                                static_cast<Gdiplus::REAL>(top), static_cast<Gdiplus::REAL>(width),
                                static_cast<Gdiplus::REAL>(height), gdip::UnitPixel, nullptr, nullptr, nullptr);
}

void GdiplusCanvas::drawPicture(Picture& picture, double x, double y, Filter filter)
{
    GdiplusPicture* held = gdiplusPicture(picture);
    if (!held || !held->bitmap())
        return;
    const Transform world = multiply(state_.transform, Transform{1.0, 0.0, 0.0, 1.0, x, y});
    const bool copied = world.xx == 1.0 && world.yy == 1.0 && world.xy == 0.0 && world.yx == 0.0 &&
                        world.x0 == std::floor(world.x0) && world.y0 == std::floor(world.y0);
    if (copied)
        drawBitmap(held->bitmap(), 0, 0, held->width(), held->height(), world, filter);
    else
        drawScaled(held->pixels(), held->width(), held->width(), held->height(), world, filter, Extend::None);
    newPath();
}

void GdiplusCanvas::drawPixels(const std::uint32_t* pixels, int width, int height, int stride, double x, double y,
                               double scaleX, double scaleY, Filter filter, Extend extend)
{
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4 || stride % 4 != 0)
        return;
    drawScaled(pixels, stride / 4, width, height, multiply(state_.transform, Transform{scaleX, 0.0, 0.0, scaleY, x, y}),
               filter, extend);
    newPath();
}

void GdiplusCanvas::drawScaled(const std::uint32_t* pixels, int rowPixels, int width, int height,
                               const Transform& world, Filter filter, Extend extend)
{
    std::vector<std::uint32_t> scaled;
    int left = 0;
    int top = 0;
    int scaledWidth = 0;
    int scaledHeight = 0;
    if (world.axisAligned()) {
        // Scaled here rather than by GDI+: Wine's GDI+ blends the edges of a scaled bitmap with
        // nothing and samples it off by a fraction of a pixel, whatever the wrap mode.
        if (!resample(pixels, rowPixels, width, height, world, extend, width_, height_, scaled, left, top, scaledWidth,
                      scaledHeight))
            return;
        Gdiplus::GpBitmap* bitmap = nullptr;
        if (gdip::GdipCreateBitmapFromScan0(scaledWidth, scaledHeight, scaledWidth * 4, PixelFormat32bppPARGB,
                                            reinterpret_cast<BYTE*>(scaled.data()), &bitmap) != gdip::Ok)
            return;
        drawBitmap(bitmap, 0, 0, scaledWidth, scaledHeight, Transform{1.0, 0.0, 0.0, 1.0, double(left), double(top)},
                   filter);
        gdip::GdipDisposeImage(bitmap);
        return;
    }
    // Turned or mirrored: GDI+ draws it, as well as it can.
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (gdip::GdipCreateBitmapFromScan0(width, height, rowPixels * 4, PixelFormat32bppPARGB,
                                        reinterpret_cast<BYTE*>(const_cast<std::uint32_t*>(pixels)),
                                        &bitmap) != gdip::Ok)
        return;
    drawBitmap(bitmap, 0, 0, width, height, world, filter);
    gdip::GdipDisposeImage(bitmap);
}

void GdiplusCanvas::text(const Fonts& fonts, std::string_view utf8, RectF box, float size, Color colour, bool centred,
                         bool bold)
{
    fonts.resources().draw(*this, utf8, box, size, colour, centred, bold);
}

double GdiplusCanvas::textWidth(const Fonts& fonts, std::string_view utf8, float size, bool bold)
{
    return fonts.resources().width(*this, utf8, size, bold);
}

} // namespace olventra::glass
