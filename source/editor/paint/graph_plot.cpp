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

void fillRect(glass::Canvas& canvas, double x, double y, double w, double h, Color colour)
{
    canvas.newPath();
    canvas.rectangle(x, y, w, h);
    canvas.setColour(colour);
    canvas.fill();
}

void setVerticalGradient(glass::Canvas& canvas, double top, double bottom, Color from, Color to)
{
    const std::array<glass::GradientStop, 2> stops{{{0.0, from}, {1.0, to}}};
    canvas.setLinearGradient(0.0, top, 0.0, bottom, stops, glass::Extend::Pad);
}

void horizontal(glass::Canvas& canvas, double y, Color colour)
{
    glass::line(canvas, {0.0f, static_cast<float>(y)}, {static_cast<float>(workWidth), static_cast<float>(y)}, colour,
                1.0f);
}

void addPolyline(glass::Canvas& canvas, const Contour& ys, bool continues)
{
    for (std::size_t i = 0; i < ys.size(); ++i) {
        if (i == 0 && !continues)
            canvas.moveTo(binX(i), ys[i]);
        else
            canvas.lineTo(binX(i), ys[i]);
    }
}

// Cost of the traces: a busy 192-point contour rasterised with Cairo's default antialiasing
// takes most of a millisecond. Its fast mode samples 4 × 4 per pixel (close to GDI+'s 8 × 4) at
// a quarter of that. The envelope fills need none: every fill edge lies under a stroke drawn
// over it afterwards.
void strokePolyline(glass::Canvas& canvas, const Contour& ys, Color colour, double width)
{
    canvas.newPath();
    addPolyline(canvas, ys, false);
    canvas.setColour(colour);
    canvas.setLineWidth(width);
    const glass::Antialias previous = canvas.antialias();
    canvas.setAntialias(glass::Antialias::Fast);
    canvas.stroke();
    canvas.setAntialias(previous);
}

void fillUnderStrokes(glass::Canvas& canvas, glass::Antialias antialias)
{
    const glass::Antialias previous = canvas.antialias();
    canvas.setAntialias(antialias);
    canvas.fill();
    canvas.setAntialias(previous);
}

// One signed envelope: the band between the two fields, filled, with both contours stroked.
void waveform(glass::Canvas& canvas, const visual::Packet& packet, float visual::Bin::*lower, float visual::Bin::*upper,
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
    canvas.newPath();
    addPolyline(canvas, high, false);
    for (std::size_t i = visual::binCount; i-- > 0;)
        canvas.lineTo(binX(i), low[i]);
    canvas.closePath();
    canvas.setColour(fillColour);
    fillUnderStrokes(canvas, glass::Antialias::None);
    strokePolyline(canvas, high, lineColour, 1.25);
    strokePolyline(canvas, low, lineColour, 1.25);
}

void reductionTrace(glass::Canvas& canvas, const visual::Packet& packet, int scale, bool advancedOpen)
{
    const double zero = mapY(reductionZero, advancedOpen);
    Contour trace{};
    for (std::size_t i = 0; i < visual::binCount; ++i) {
        const double g = std::clamp(finiteOrZero(packet.bins[i].reduction), 0.0, static_cast<double>(scale));
        trace[i] = mapY(reductionZero + g / scale * reductionDepth, advancedOpen);
    }
    // Filling the trace's polygon straight with the gradient makes the renderer composite the
    // gradient span by span, the most expensive step of the whole graph. Rasterise the polygon
    // into a coverage mask first (unantialiased, like the envelopes: its edges lie under the zero
    // line and the trace) and composite the gradient through it once.
    const double bottom = mapY(reductionZero + reductionDepth, advancedOpen);
    canvas.save();
    canvas.newPath();
    canvas.rectangle(0.0, zero - 1.0, traceLeft + traceWidth + 1.0, bottom - zero + 2.0);
    canvas.clip(); // bounds the mask
    setVerticalGradient(canvas, zero, mapY(485.0, advancedOpen), 0x6fa158ee, 0x118a4ce6);
    canvas.beginMask();
    canvas.newPath();
    canvas.moveTo(traceLeft, zero);
    addPolyline(canvas, trace, true);
    canvas.lineTo(traceLeft + traceWidth, zero);
    canvas.closePath();
    canvas.setColour(0xff000000);
    fillUnderStrokes(canvas, glass::Antialias::None);
    canvas.paintThroughMask();
    canvas.restore();
    strokePolyline(canvas, trace, 0xffc695fa, 2.0);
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
void drawFixedLayer(glass::Canvas& canvas, const glass::Fonts& fonts, bool advanced)
{
    const double height = advanced ? 361.0 : 475.0;
    const double bottom = 60.0 + height;
    const auto y = [advanced](double unsqueezed) { return squeezedY(unsqueezed, advanced); };

    canvas.newPath();
    canvas.rectangle(0.0, 60.0, workWidth, height);
    setVerticalGradient(canvas, 60.0, bottom, 0xff17212c, 0xff111620);
    canvas.fill();

    for (int i = 0; i <= 10; ++i) {
        const auto x = static_cast<float>(i * workWidth / 10.0);
        glass::line(canvas, {x, 60.0f}, {x, static_cast<float>(bottom)}, 0xff26323d, 1.0f);
    }
    for (int i = 0; i < 8; ++i)
        horizontal(canvas, y(120.0 + 53.5 * i), 0xff26323d);
    horizontal(canvas, y(waveCentre), 0xff465768);
    horizontal(canvas, y(reductionZero), 0xff4b4467);

    fonts.text(canvas, texts::legendInput, {628.8334f, 65, 117, 25}, 12, 0xff7ea8cc, false, true);
    fonts.text(canvas, texts::legendDelivered, {748.8334f, 65, 127, 25}, 12, 0xff71e2b9, false, true);
    fonts.text(canvas, texts::gainReductionTitle, {16, y(319.0), 300, 34}, 12, 0xffcaa8f0, false, true);
    fonts.text(canvas, texts::timeOneSecondAgo, {16, y(493.0), 90, 28}, 12, 0xff9dadba, false, false);
    fonts.text(canvas, texts::timeNow, {987.8334f, y(493.0), 54, 28}, 12, 0xff9dadba, false, false);

    fillRect(canvas, workWidth, 60.0, columnWidth, height, 0xff191b22);
    fonts.text(canvas, texts::gainReductionScale, {work, y(305.0), column, 24}, 12, 0xff9dadba, true, false);
}

} // namespace

Backdrop::~Backdrop()
{
    clear();
}

void Backdrop::clear()
{
    picture_.reset();
    pictureValid_ = false;
}

bool Backdrop::copyTo(glass::Canvas& canvas, const glass::Fonts& fonts, bool advancedOpen, glass::Color underneath)
{
    const glass::Transform matrix = canvas.transform();
    if (!matrix.axisAligned())
        return false;
    const glass::DevicePoint topLeft = canvas.toDevice(0.0, 60.0);
    const glass::DevicePoint bottomRight = canvas.toDevice(1120.0, 60.0 + (advancedOpen ? 361.0 : 475.0));
    const double left = topLeft.x;
    const double top = topLeft.y;
    const double right = bottomRight.x;
    const double bottom = bottomRight.y;
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return false;
    const double width = std::ceil(right) - std::floor(left);
    const double height = std::ceil(bottom) - std::floor(top);
    if (!(width >= 1.0 && height >= 1.0 && width <= 16384.0 && height <= 16384.0))
        return false;

    if (pictureValid_ && advancedOpen_ == advancedOpen && matrix_ == matrix && underneath_ == underneath) {
        ++reuses_;
    } else {
        pictureValid_ = false;
        originX_ = static_cast<int>(std::floor(left));
        originY_ = static_cast<int>(std::floor(top));
        if (!canvas.makePicture(picture_, static_cast<int>(width), static_cast<int>(height)))
            return false;
        // The pixels the layer covers wholly start as the frame's colour beneath, so the layer is
        // blended onto it here once, and those pixels are opaque and copied on every paint. The
        // partly covered rim stays transparent where the layer leaves it, and is blended.
        solidLeft_ = static_cast<int>(std::ceil(left)) - originX_;
        solidTop_ = static_cast<int>(std::ceil(top)) - originY_;
        solidRight_ = static_cast<int>(std::floor(right)) - originX_;
        solidBottom_ = static_cast<int>(std::floor(bottom)) - originY_;
        glass::Canvas& layer = picture_->canvas();
        if (solidRight_ > solidLeft_ && solidBottom_ > solidTop_) {
            layer.setColour(underneath);
            layer.rectangle(solidLeft_, solidTop_, solidRight_ - solidLeft_, solidBottom_ - solidTop_);
            layer.fill();
        }
        // The picture's pixels are the device's, shifted by whole pixels: every edge lands on
        // the same sub-pixel position as when drawn directly.
        glass::Transform shifted = matrix;
        shifted.x0 -= originX_;
        shifted.y0 -= originY_;
        layer.setTransform(shifted);
        layer.setAntialias(canvas.antialias());
        layer.setLineCap(glass::LineCap::Butt);
        layer.setFillRule(glass::FillRule::EvenOdd);
        drawFixedLayer(layer, fonts, advancedOpen);
        pictureValid_ = true;
        matrix_ = matrix;
        advancedOpen_ = advancedOpen;
        underneath_ = underneath;
    }

    canvas.save();
    canvas.setTransform(glass::Transform{});
    const int solidWidth = solidRight_ - solidLeft_;
    const int solidHeight = solidBottom_ - solidTop_;
    if (solidWidth > 0 && solidHeight > 0) {
        // The opaque inside is copied; only the rim is blended over what the frame holds.
        canvas.save();
        canvas.newPath();
        canvas.rectangle(originX_ + solidLeft_, originY_ + solidTop_, solidWidth, solidHeight);
        canvas.clip();
        canvas.setOperator(glass::Operator::Source);
        canvas.drawPicture(*picture_, originX_, originY_, glass::Filter::Good);
        canvas.restore();
        canvas.newPath();
        canvas.rectangle(originX_, originY_, picture_->width(), picture_->height());
        canvas.rectangle(originX_ + solidLeft_, originY_ + solidTop_, solidWidth, solidHeight);
        canvas.setFillRule(glass::FillRule::EvenOdd);
        canvas.clip();
    }
    canvas.drawPicture(*picture_, originX_, originY_, glass::Filter::Good);
    canvas.restore();
    return true;
}

void plot(glass::Canvas& canvas, const glass::Fonts& fonts, const View& view)
{
    const bool advanced = view.advancedOpen;
    const auto y = [advanced](double unsqueezed) { return squeezedY(unsqueezed, advanced); };
    const auto text = [&](std::string_view utf8, RectF box, float size, Color colour, bool centred, bool bold) {
        fonts.text(canvas, utf8, box, size, colour, centred, bold);
    };

    canvas.save();
    canvas.setLineCap(glass::LineCap::Butt);
    canvas.setFillRule(glass::FillRule::EvenOdd); // polygons fill alternately

    if (!view.backdrop || !view.backdrop->copyTo(canvas, fonts, advanced, view.underneath))
        drawFixedLayer(canvas, fonts, advanced);

    const Settings& settings = view.settings;
    text(settings[kStyle] >= 0.5 ? texts::legendLevel : texts::legendClean, {16, 65, 273, 25}, 13, 0xffc8d3de, false,
         true);
    text(keyStatus(settings, view.packet), {878.8334f, 65, 155, 25}, 12, 0xff6ccad9, false, true);

    const int scale = reductionScale(view.packet);
    if (view.packet) {
        const visual::Packet& packet = *view.packet;
        waveform(canvas, packet, &visual::Bin::inLow, &visual::Bin::inHigh, 0xff77a2c8, 0x4a6991ba, advanced);
        if (packet.engaged)
            waveform(canvas, packet, &visual::Bin::outLow, &visual::Bin::outHigh, 0xff67dfb5, 0x2a4edeaa, advanced);
        if (packet.keyed)
            waveform(canvas, packet, &visual::Bin::keyLow, &visual::Bin::keyHigh, 0xff5fcde5, 0x125dc9e9, advanced);
        reductionTrace(canvas, packet, scale, advanced);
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

    canvas.restore();
}

} // namespace olventra::vst3::graph
