/*
 * Turns the drawing kit's calls into calls on one borrowed Cairo context, mapping enums, colours
 * and transforms on the way. Path, source, clip and transform live in that context, so calls build
 * on what earlier ones left there. Pictures are drawn by making their surface the source and
 * filling a rectangle with it, and text is handed with the same context to the font resources.
 */
#include "glass/cairo/cairo_canvas.h"

#include "glass/cairo/cairo_fonts.h"
#include "glass/cairo/cairo_picture.h"

namespace olventra::glass {

namespace {

cairo_antialias_t toCairo(Antialias antialias)
{
    switch (antialias) {
    case Antialias::None:
        return CAIRO_ANTIALIAS_NONE;
    case Antialias::Fast:
        return CAIRO_ANTIALIAS_FAST;
    case Antialias::Default:
        break;
    }
    return CAIRO_ANTIALIAS_DEFAULT;
}

cairo_extend_t toCairo(Extend extend)
{
    switch (extend) {
    case Extend::Pad:
        return CAIRO_EXTEND_PAD;
    case Extend::Repeat:
        return CAIRO_EXTEND_REPEAT;
    case Extend::None:
        break;
    }
    return CAIRO_EXTEND_NONE;
}

cairo_filter_t toCairo(Filter filter)
{
    return filter == Filter::Bilinear ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_GOOD;
}

// Takes one byte of a 0xAARRGGBB colour as a fraction. For 0x80FF0000, shift 16 gives 255 / 255 =
// 1.0 for red and shift 24 gives 128 / 255, about 0.502, for alpha.
double channel(Color colour, int shift)
{
    return ((colour >> shift) & 0xFF) / 255.0;
}

} // namespace

CairoCanvas::~CairoCanvas() = default;

void CairoCanvas::save()
{
    cairo_save(cr_);
}

void CairoCanvas::restore()
{
    cairo_restore(cr_);
}

Transform CairoCanvas::transform() const
{
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    // Both structs run column by column, xx, yx, xy, yy; swapping the middle pair would turn a
    // rotation the other way.
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void CairoCanvas::setTransform(const Transform& t)
{
    const cairo_matrix_t m{t.xx, t.yx, t.xy, t.yy, t.x0, t.y0};
    cairo_set_matrix(cr_, &m);
}

// Moves the origin in current user units: after scale(2, 2) on an identity transform, translate(3,
// 0) shifts it by 6 device pixels.
void CairoCanvas::translate(double x, double y)
{
    cairo_translate(cr_, x, y);
}

void CairoCanvas::scale(double x, double y)
{
    cairo_scale(cr_, x, y);
}

DevicePoint CairoCanvas::toDevice(double x, double y) const
{
    cairo_user_to_device(cr_, &x, &y);
    return {x, y};
}

Antialias CairoCanvas::antialias() const
{
    switch (cairo_get_antialias(cr_)) {
    case CAIRO_ANTIALIAS_NONE:
        return Antialias::None;
    case CAIRO_ANTIALIAS_FAST:
        return Antialias::Fast;
    // Cairo's other modes, such as grey or subpixel, have no counterpart here and read back as
    // Default.
    default:
        return Antialias::Default;
    }
}

void CairoCanvas::setAntialias(Antialias antialias)
{
    cairo_set_antialias(cr_, toCairo(antialias));
}

void CairoCanvas::setFillRule(FillRule rule)
{
    cairo_set_fill_rule(cr_, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

void CairoCanvas::setLineWidth(double width)
{
    cairo_set_line_width(cr_, width);
}

void CairoCanvas::setLineCap(LineCap cap)
{
    cairo_set_line_cap(cr_, cap == LineCap::Round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
}

void CairoCanvas::setLineJoin(LineJoin join)
{
    cairo_set_line_join(cr_, join == LineJoin::Round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
}

void CairoCanvas::setOperator(Operator op)
{
    cairo_set_operator(cr_, op == Operator::Source ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
}

void CairoCanvas::setColour(Color colour)
{
    cairo_set_source_rgba(cr_, channel(colour, 16), channel(colour, 8), channel(colour, 0), channel(colour, 24));
}

void CairoCanvas::setLinearGradient(double x0, double y0, double x1, double y1, std::span<const GradientStop> stops,
                                    Extend extend)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(x0, y0, x1, y1);
    for (const GradientStop& stop : stops)
        cairo_pattern_add_color_stop_rgba(gradient, stop.offset, channel(stop.colour, 16), channel(stop.colour, 8),
                                          channel(stop.colour, 0), channel(stop.colour, 24));
    cairo_pattern_set_extend(gradient, toCairo(extend));
    // Cairo ties the gradient to the transform in force here, so later transforms do not move it.
    cairo_set_source(cr_, gradient); // the context keeps its own reference
    cairo_pattern_destroy(gradient);
}

void CairoCanvas::newPath()
{
    cairo_new_path(cr_);
}

// Drops the current point, so that a following arc is not joined to the previous figure by a line.
void CairoCanvas::newSubPath()
{
    cairo_new_sub_path(cr_);
}

void CairoCanvas::moveTo(double x, double y)
{
    cairo_move_to(cr_, x, y);
}

void CairoCanvas::lineTo(double x, double y)
{
    cairo_line_to(cr_, x, y);
}

void CairoCanvas::curveTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    cairo_curve_to(cr_, x1, y1, x2, y2, x3, y3);
}

// Cairo raises angle1 by full turns until it is not below angle0, so 3π/2 to 0 draws a quarter
// circle ending at 2π.
void CairoCanvas::arc(double cx, double cy, double radius, double angle0, double angle1)
{
    cairo_arc(cr_, cx, cy, radius, angle0, angle1);
}

void CairoCanvas::arcNegative(double cx, double cy, double radius, double angle0, double angle1)
{
    cairo_arc_negative(cr_, cx, cy, radius, angle0, angle1);
}

void CairoCanvas::rectangle(double x, double y, double width, double height)
{
    cairo_rectangle(cr_, x, y, width, height);
}

void CairoCanvas::closePath()
{
    cairo_close_path(cr_);
}

void CairoCanvas::fill()
{
    cairo_fill(cr_);
}

void CairoCanvas::stroke()
{
    cairo_stroke(cr_);
}

// Intersects with the clip already set, so a clip can only shrink until restore brings back the
// earlier one.
void CairoCanvas::clip()
{
    cairo_clip(cr_);
}

void CairoCanvas::paint()
{
    cairo_paint(cr_);
}

// The group keeps alpha only, so the colours drawn into it do not matter, just their opacity. It
// also saves the state, so a matching paintThroughMask must follow.
void CairoCanvas::beginMask()
{
    cairo_push_group_with_content(cr_, CAIRO_CONTENT_ALPHA);
}

void CairoCanvas::paintThroughMask()
{
    // Popping the group brings back the state of beginMask, its source included.
    cairo_pattern_t* coverage = cairo_pop_group(cr_);
    // Coverage multiplies the source's alpha: a half-opaque source through half coverage is
    // painted at 0.25.
    cairo_mask(cr_, coverage);
    cairo_pattern_destroy(coverage);
}

bool CairoCanvas::makePicture(std::unique_ptr<Picture>& picture, int width, int height)
{
    if (auto* kept = dynamic_cast<CairoPicture*>(picture.get())) {
        // The Picture object stays the same, but its old pixels and any canvas reference taken
        // from it are gone.
        if (kept->remake(width, height))
            return true;
        picture.reset();
        return false;
    }
    // Starts without a surface; `picture` takes it over only once remake has succeeded, which also
    // replaces a picture of another backend.
    auto made = std::make_unique<CairoPicture>(nullptr);
    if (!made->remake(width, height)) {
        picture.reset();
        return false;
    }
    picture = std::move(made);
    return true;
}

void CairoCanvas::drawPicture(Picture& picture, double x, double y, Filter filter)
{
    // This ends the picture's own drawing context, so a canvas reference taken earlier must not be
    // used afterwards.
    cairo_surface_t* surface = cairoSurface(picture);
    if (!surface)
        return;
    cairo_set_source_surface(cr_, surface, x, y);
    // The filter belongs to the pattern that the previous call installed, so it must be set after
    // it. The picture stays the source when this method returns.
    cairo_pattern_set_filter(cairo_get_source(cr_), toCairo(filter));
    cairo_new_path(cr_);
    // Pixel counts serve as user units: under a scale of 2, a picture 20 pixels wide covers 40
    // device pixels.
    cairo_rectangle(cr_, x, y, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    cairo_fill(cr_);
}

void CairoCanvas::drawPixels(const std::uint32_t* pixels, int width, int height, int stride, double x, double y,
                             double scaleX, double scaleY, Filter filter, Extend extend)
{
    // Cairo never writes to a surface that is only a source.
    cairo_surface_t* image =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels)),
                                            CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_save(cr_);
    // Translate before scale, so that x and y are not scaled: with x = 10 and scaleX = 2, pixel
    // column 3 starts at 10 + 3 × 2 = 16.
    cairo_translate(cr_, x, y);
    cairo_scale(cr_, scaleX, scaleY);
    cairo_set_source_surface(cr_, image, 0.0, 0.0);
    cairo_pattern_set_extend(cairo_get_source(cr_), toCairo(extend));
    cairo_pattern_set_filter(cairo_get_source(cr_), toCairo(filter));
    cairo_new_path(cr_);
    cairo_rectangle(cr_, 0.0, 0.0, width, height);
    cairo_fill(cr_);
    cairo_restore(cr_);
    // The surface only borrows the buffer; finish it before the caller rewrites it.
    cairo_surface_finish(image);
    cairo_surface_destroy(image);
}

void CairoCanvas::text(const Fonts& fonts, std::string_view utf8, RectF box, float size, Color colour, bool centred,
                       bool bold)
{
    fonts.resources().draw(cr_, utf8, box, size, colour, centred, bold);
}

double CairoCanvas::textWidth(const Fonts& fonts, std::string_view utf8, float size, bool bold)
{
    return fonts.resources().width(cr_, utf8, size, bold);
}

} // namespace olventra::glass
