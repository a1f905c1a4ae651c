#include "editor/paint/graph_plot.h"

#include "editor/user_texts.h"
#include "glass/line.h"
#include "glass/number_format.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace olventra::vst3::graph {

namespace {

using glass::Color;
using glass::RectF;

constexpr double workWidth = 1041.8334; // left of the right column
constexpr double columnWidth = 78.1666;
constexpr double traceWidth = 1033.8334; // first to last bin
constexpr double traceLeft = 4.0;
constexpr double waveCentre = 220.0;
constexpr double waveScale = 95.0;
constexpr double reductionZero = 353.0;
constexpr double reductionDepth = 130.8;

using Contour = std::array<double, visual::binCount>;

double binX(std::size_t i)
{
    return static_cast<double>(i) * traceWidth / (visual::binCount - 1) + traceLeft;
}

// Non-finite telemetry is drawn as silence: a NaN must never reach the path.
double finiteOrZero(float value)
{
    return std::isfinite(value) ? static_cast<double>(value) : 0.0;
}

void fillRect(cairo_t* cr, double x, double y, double w, double h, Color colour)
{
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, w, h);
    glass::setSource(cr, colour);
    cairo_fill(cr);
}

void addStop(cairo_pattern_t* pattern, double offset, Color colour)
{
    cairo_pattern_add_color_stop_rgba(pattern, offset, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                                      (colour & 0xFF) / 255.0, (colour >> 24) / 255.0);
}

void setVerticalGradient(cairo_t* cr, double top, double bottom, Color from, Color to)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0.0, top, 0.0, bottom);
    addStop(gradient, 0.0, from);
    addStop(gradient, 1.0, to);
    cairo_pattern_set_extend(gradient, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, gradient); // the context keeps its own reference
    cairo_pattern_destroy(gradient);
}

void horizontal(cairo_t* cr, double y, Color colour)
{
    glass::line(cr, {0.0f, static_cast<float>(y)}, {static_cast<float>(workWidth), static_cast<float>(y)}, colour,
                1.0f);
}

void addPolyline(cairo_t* cr, const Contour& ys, bool continues)
{
    for (std::size_t i = 0; i < ys.size(); ++i) {
        if (i == 0 && !continues)
            cairo_move_to(cr, binX(i), ys[i]);
        else
            cairo_line_to(cr, binX(i), ys[i]);
    }
}

// Cost of the traces: a busy 192-point contour rasterised with Cairo's default antialiasing
// takes most of a millisecond. Its fast mode samples 4 × 4 per pixel (close to GDI+'s 8 × 4) at
// a quarter of that. The envelope fills need none: every fill edge lies under a stroke drawn
// over it afterwards.
void strokePolyline(cairo_t* cr, const Contour& ys, Color colour, double width)
{
    cairo_new_path(cr);
    addPolyline(cr, ys, false);
    glass::setSource(cr, colour);
    cairo_set_line_width(cr, width);
    const cairo_antialias_t previous = cairo_get_antialias(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
    cairo_stroke(cr);
    cairo_set_antialias(cr, previous);
}

void fillUnderStrokes(cairo_t* cr, cairo_antialias_t antialias)
{
    const cairo_antialias_t previous = cairo_get_antialias(cr);
    cairo_set_antialias(cr, antialias);
    cairo_fill(cr);
    cairo_set_antialias(cr, previous);
}

// One signed envelope: the band between the two fields, filled, with both contours stroked.
void waveform(cairo_t* cr, const visual::Packet& packet, float visual::Bin::*lower, float visual::Bin::*upper,
              Color lineColour, Color fillColour, bool advancedOpen)
{
    Contour low{};
    Contour high{};
    for (std::size_t i = 0; i < visual::binCount; ++i) {
        const auto y = [&](float value) {
            return mapY(waveCentre - waveScale * std::clamp(finiteOrZero(value), -1.0, 1.0), advancedOpen);
        };
        low[i] = y(packet.bins[i].*lower);
        high[i] = y(packet.bins[i].*upper);
    }
    cairo_new_path(cr);
    addPolyline(cr, high, false);
    for (std::size_t i = visual::binCount; i-- > 0;)
        cairo_line_to(cr, binX(i), low[i]);
    cairo_close_path(cr);
    glass::setSource(cr, fillColour);
    fillUnderStrokes(cr, CAIRO_ANTIALIAS_NONE);
    strokePolyline(cr, high, lineColour, 1.25);
    strokePolyline(cr, low, lineColour, 1.25);
}

void reductionTrace(cairo_t* cr, const visual::Packet& packet, int scale, bool advancedOpen)
{
    const double zero = mapY(reductionZero, advancedOpen);
    Contour trace{};
    for (std::size_t i = 0; i < visual::binCount; ++i) {
        const double g = std::clamp(finiteOrZero(packet.bins[i].reduction), 0.0, static_cast<double>(scale));
        trace[i] = mapY(reductionZero + g / scale * reductionDepth, advancedOpen);
    }
    // Filling the trace's polygon straight with the gradient makes Cairo composite the gradient
    // span by span, the most expensive step of the whole graph. Rasterise the polygon into a
    // coverage mask first (unantialiased, like the envelopes: its edges lie under the zero line
    // and the trace) and composite the gradient through it once.
    const double bottom = mapY(reductionZero + reductionDepth, advancedOpen);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0.0, zero - 1.0, traceLeft + traceWidth + 1.0, bottom - zero + 2.0);
    cairo_clip(cr); // bounds the mask
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    cairo_new_path(cr);
    cairo_move_to(cr, traceLeft, zero);
    addPolyline(cr, trace, true);
    cairo_line_to(cr, traceLeft + traceWidth, zero);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0.0, 0.0, 0.0, 1.0);
    fillUnderStrokes(cr, CAIRO_ANTIALIAS_NONE);
    cairo_pattern_t* coverage = cairo_pop_group(cr);
    setVerticalGradient(cr, zero, mapY(485.0, advancedOpen), 0x6fa158ee, 0x118a4ce6);
    cairo_mask(cr, coverage);
    cairo_pattern_destroy(coverage);
    cairo_restore(cr);
    strokePolyline(cr, trace, 0xffc695fa, 2.0);
}

} // namespace

int reductionScale(const visual::Packet* packet)
{
    if (!packet)
        return 24;
    double deepest = 0.0;
    for (const visual::Bin& bin : packet->bins)
        if (std::isfinite(bin.reduction))
            deepest = std::max(deepest, static_cast<double>(bin.reduction));
    for (const int step : {24, 36, 48, 60, 72})
        if (deepest <= step)
            return step;
    return 80;
}

const char* keyStatus(const Settings& settings, const visual::Packet* packet)
{
    if (!(settings[kExternalKey] >= 0.5))
        return texts::keyInternal.data();
    if (!packet)
        return texts::keyWaiting.data();
    return packet->keyed ? texts::keyActive.data() : texts::keyNotRouted.data();
}

namespace {

constexpr auto work = static_cast<float>(workWidth);
constexpr auto column = static_cast<float>(columnWidth);

float squeezedY(double unsqueezed, bool advancedOpen)
{
    return static_cast<float>(mapY(unsqueezed, advancedOpen));
}

// Everything that depends on neither the packet nor the settings. Nothing drawn later overlaps
// it, so it may be drawn first and kept as a picture.
void drawFixedLayer(cairo_t* cr, const glass::Fonts& fonts, bool advanced)
{
    const double height = advanced ? 361.0 : 475.0;
    const double bottom = 60.0 + height;
    const auto y = [advanced](double unsqueezed) { return squeezedY(unsqueezed, advanced); };

    cairo_new_path(cr);
    cairo_rectangle(cr, 0.0, 60.0, workWidth, height);
    setVerticalGradient(cr, 60.0, bottom, 0xff17212c, 0xff111620);
    cairo_fill(cr);

    for (int i = 0; i <= 10; ++i) {
        const auto x = static_cast<float>(i * workWidth / 10.0);
        glass::line(cr, {x, 60.0f}, {x, static_cast<float>(bottom)}, 0xff26323d, 1.0f);
    }
    for (int i = 0; i < 8; ++i)
        horizontal(cr, y(120.0 + 53.5 * i), 0xff26323d);
    horizontal(cr, y(waveCentre), 0xff465768);
    horizontal(cr, y(reductionZero), 0xff4b4467);

    fonts.text(cr, texts::legendInput, {628.8334f, 65, 117, 25}, 12, 0xff7ea8cc, false, true);
    fonts.text(cr, texts::legendDelivered, {748.8334f, 65, 127, 25}, 12, 0xff71e2b9, false, true);
    fonts.text(cr, texts::gainReductionTitle, {16, y(319.0), 300, 34}, 12, 0xffcaa8f0, false, true);
    fonts.text(cr, texts::timeOneSecondAgo, {16, y(493.0), 90, 28}, 12, 0xff9dadba, false, false);
    fonts.text(cr, texts::timeNow, {987.8334f, y(493.0), 54, 28}, 12, 0xff9dadba, false, false);

    fillRect(cr, workWidth, 60.0, columnWidth, height, 0xff191b22);
    fonts.text(cr, texts::gainReductionScale, {work, y(305.0), column, 24}, 12, 0xff9dadba, true, false);
}

bool sameMatrix(const cairo_matrix_t& a, const cairo_matrix_t& b)
{
    return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy && a.x0 == b.x0 && a.y0 == b.y0;
}

} // namespace

Backdrop::~Backdrop()
{
    clear();
}

void Backdrop::clear()
{
    if (picture_)
        cairo_surface_destroy(picture_);
    picture_ = nullptr;
}

bool Backdrop::copyTo(cairo_t* cr, const glass::Fonts& fonts, bool advancedOpen)
{
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    if (matrix.xy != 0.0 || matrix.yx != 0.0 || !(matrix.xx > 0.0) || !(matrix.yy > 0.0))
        return false;
    double left = 0.0;
    double top = 60.0;
    double right = 1120.0;
    double bottom = 60.0 + (advancedOpen ? 361.0 : 475.0);
    cairo_user_to_device(cr, &left, &top);
    cairo_user_to_device(cr, &right, &bottom);
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return false;
    const double width = std::ceil(right) - std::floor(left);
    const double height = std::ceil(bottom) - std::floor(top);
    if (!(width >= 1.0 && height >= 1.0 && width <= 16384.0 && height <= 16384.0))
        return false;

    if (picture_ && advancedOpen_ == advancedOpen && sameMatrix(matrix_, matrix)) {
        ++reuses_;
    } else {
        clear();
        originX_ = static_cast<int>(std::floor(left));
        originY_ = static_cast<int>(std::floor(top));
        picture_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
        if (cairo_surface_status(picture_) != CAIRO_STATUS_SUCCESS) {
            clear();
            return false;
        }
        // The picture's pixels are the device's, shifted by whole pixels: every edge lands on
        // the same sub-pixel position as when drawn directly.
        cairo_t* layer = cairo_create(picture_);
        cairo_matrix_t shifted = matrix;
        shifted.x0 -= originX_;
        shifted.y0 -= originY_;
        cairo_set_matrix(layer, &shifted);
        cairo_set_antialias(layer, cairo_get_antialias(cr));
        cairo_set_line_cap(layer, CAIRO_LINE_CAP_BUTT);
        cairo_set_fill_rule(layer, CAIRO_FILL_RULE_EVEN_ODD);
        drawFixedLayer(layer, fonts, advancedOpen);
        cairo_destroy(layer);
        cairo_surface_flush(picture_);
        matrix_ = matrix;
        advancedOpen_ = advancedOpen;
    }

    // Blended, not copied: where the background meets the right column the picture is not
    // quite opaque, as the frame drawn directly is not.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, picture_, originX_, originY_);
    cairo_new_path(cr);
    cairo_rectangle(cr, originX_, originY_, cairo_image_surface_get_width(picture_),
                    cairo_image_surface_get_height(picture_));
    cairo_fill(cr);
    cairo_restore(cr);
    return true;
}

void plot(cairo_t* cr, const glass::Fonts& fonts, const View& view)
{
    const bool advanced = view.advancedOpen;
    const auto y = [advanced](double unsqueezed) { return squeezedY(unsqueezed, advanced); };
    const auto text = [&](std::string_view utf8, RectF box, float size, Color colour, bool centred, bool bold) {
        fonts.text(cr, utf8, box, size, colour, centred, bold);
    };

    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD); // polygons fill alternately

    if (!view.backdrop || !view.backdrop->copyTo(cr, fonts, advanced))
        drawFixedLayer(cr, fonts, advanced);

    const Settings& settings = view.settings;
    text(settings[kStyle] >= 0.5 ? texts::legendLevel : texts::legendClean, {16, 65, 273, 25}, 13, 0xffc8d3de, false,
         true);
    text(keyStatus(settings, view.packet), {878.8334f, 65, 155, 25}, 12, 0xff6ccad9, false, true);

    const int scale = reductionScale(view.packet);
    if (view.packet) {
        const visual::Packet& packet = *view.packet;
        waveform(cr, packet, &visual::Bin::inLow, &visual::Bin::inHigh, 0xff77a2c8, 0x4a6991ba, advanced);
        if (packet.engaged)
            waveform(cr, packet, &visual::Bin::outLow, &visual::Bin::outHigh, 0xff67dfb5, 0x2a4edeaa, advanced);
        if (packet.keyed)
            waveform(cr, packet, &visual::Bin::keyLow, &visual::Bin::keyHigh, 0xff5fcde5, 0x125dc9e9, advanced);
        reductionTrace(cr, packet, scale, advanced);
    } else {
        text(texts::waitingForAudio, {0, y(262.0), work, 40}, 16, 0xff9dadba, true, false);
    }

    for (int i = 0; i <= 4; ++i) {
        const std::string label = glass::integer(-i * scale / 4) + " dB";
        const float labelY = y(reductionZero + reductionDepth * i / 4.0);
        text(label, {1044.8334f, labelY - 12.0f, 72.1666f, 24}, 12, 0xffdbbcf8, true, false);
    }
    text(settings[kBypass] >= 0.5 ? texts::latencyBypassed : texts::latencyNone, {work, 65, column, 25}, 10, 0xff9baebc,
         true, false);

    cairo_restore(cr);
}

} // namespace olventra::vst3::graph
