#include "glass/rotary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace olventra::glass {

namespace vc = ruroz::vivored_control;

namespace {

constexpr double degrees = std::numbers::pi / 180.0;
constexpr int trackSteps = 48;
constexpr int quadsAcross = 5;
constexpr int maxSegments = 52;

double smoothstep(double u)
{
    return u * u * (3.0 - 2.0 * u);
}

struct Direction {
    double cos;
    double sin;
};

Direction direction(double position)
{
    const double a = dial::angle(position) * degrees;
    return {std::cos(a), std::sin(a)};
}

void addPoint(Canvas& canvas, PointF c, double distance, Direction d, bool first)
{
    const double x = c.x + distance * d.cos;
    const double y = c.y + distance * d.sin;
    if (first)
        canvas.moveTo(x, y);
    else
        canvas.lineTo(x, y);
}

// The tapered track as one closed polygon: outer edge forwards, inner edge back.
void fillTrack(Canvas& canvas, PointF c, double radius, double inset, Color colour)
{
    std::array<Direction, trackSteps + 1> dirs;
    std::array<double, trackSteps + 1> widths;
    for (int k = 0; k <= trackSteps; ++k) {
        const double x = static_cast<double>(k) / trackSteps;
        dirs[k] = direction(x);
        widths[k] = dial::trackHalfWidth(x) - inset;
    }
    canvas.newPath();
    for (int k = 0; k <= trackSteps; ++k)
        addPoint(canvas, c, radius + widths[k], dirs[k], k == 0);
    for (int k = trackSteps; k >= 0; --k)
        addPoint(canvas, c, radius - widths[k], dirs[k], false);
    canvas.closePath();
    canvas.setColour(colour);
    canvas.fill();
}

void fillDisc(Canvas& canvas, PointF c, double radius)
{
    canvas.newPath();
    canvas.arc(c.x, c.y, radius, 0.0, 2.0 * std::numbers::pi);
    canvas.closePath();
}

void drawCap(Canvas& canvas, PointF c, double radius, bool active)
{
    const Color top = active ? 0xFF424240 : 0xFF373838;
    const Color bottom = active ? 0xFF313130 : 0xFF2B2C2D;
    const std::array<GradientStop, 2> stops{{{0.0, top}, {1.0, bottom}}};
    fillDisc(canvas, c, radius);
    canvas.setLinearGradient(0.0, c.y - radius, 0.0, c.y + radius, stops, Extend::Repeat);
    canvas.fill();
}

struct SegmentEnd {
    Direction dir;
    double halfWidth;
};

// Quads k0..k1 (1-based) of one band as a single polygon: along the band's inner side, then
// back along its outer side. Same-coloured neighbours need no edges between them.
void fillRun(Canvas& canvas, PointF c, double radius, const SegmentEnd* ends, int k0, int k1, double s0, double s1,
             Color colour)
{
    canvas.newPath();
    for (int k = k0 - 1; k <= k1; ++k)
        addPoint(canvas, c, radius + s0 * ends[k].halfWidth, ends[k].dir, k == k0 - 1);
    for (int k = k1; k >= k0 - 1; --k)
        addPoint(canvas, c, radius + s1 * ends[k].halfWidth, ends[k].dir, false);
    canvas.closePath();
    canvas.setColour(colour);
    canvas.fill();
}

void drawValueArc(Canvas& canvas, PointF c, double radius, double value, double origin, double phase)
{
    const int n = dial::segmentCount(static_cast<float>(radius), value, origin);
    const double p = dial::progress(value, origin);
    std::array<SegmentEnd, maxSegments + 1> ends;
    for (int k = 0; k <= n; ++k) {
        const double position = origin + static_cast<double>(k) / n * (value - origin);
        ends[k] = {direction(position), dial::trackHalfWidth(position) - 0.8};
    }
    // Each run of same-coloured quads is one fill; at rest the arc is five fills. A run reaches
    // one band further out and one quad further along, and the next fill paints over that
    // overlap: separate antialiased fills that merely touch would let the background show
    // through as faint seams.
    for (int j = 0; j < quadsAcross; ++j) {
        const double s0 = 2.0 * j / quadsAcross - 1.0;
        const double s1 = 2.0 * (j + 1) / quadsAcross - 1.0;
        const double reach = std::min(2.0 * (j + 2) / quadsAcross - 1.0, 1.0);
        const double q = (s0 + s1) / 2.0;
        int runStart = 1;
        Color runColour = vc::opaque(dial::quadInk(0.5 / n, q, p, phase));
        for (int k = 2; k <= n; ++k) {
            const Color colour = vc::opaque(dial::quadInk((k - 0.5) / n, q, p, phase));
            if (colour == runColour)
                continue;
            fillRun(canvas, c, radius, ends.data(), runStart, k, s0, reach, runColour);
            runStart = k;
            runColour = colour;
        }
        fillRun(canvas, c, radius, ends.data(), runStart, n, s0, reach, runColour);
    }
}

} // namespace

namespace dial {

double angle(double position)
{
    return 135.0 + 270.0 * position;
}

double trackHalfWidth(double position)
{
    const double u = (position - 0.57) / 0.43;
    if (!(u >= 0.0))
        return 1.496;
    return 1.496 + 2.45 * smoothstep(std::min(u, 1.0));
}

int segmentCount(float radius, double value, double origin)
{
    const double wanted = std::ceil(radius * 4.713 * std::fabs(value - origin) / 3.0);
    if (!(wanted > 4.0)) // NaN included
        return 4;
    return wanted >= maxSegments ? maxSegments : static_cast<int>(wanted);
}

double progress(double value, double origin)
{
    const double p =
        value >= origin ? (value - origin) / std::max(1.0 - origin, 0.001) : (origin - value) / std::max(origin, 0.001);
    if (!(p > 0.0) || !std::isfinite(p))
        return 0.0;
    return std::min(p, 1.0);
}

vc::Ink quadInk(double m, double q, double p, double phase)
{
    constexpr vc::Ink finished{255, 253, 244};
    if (p >= 1.0)
        return finished;
    const double ph = std::isfinite(phase) ? std::max(phase, 0.0) : 0.0;
    const double u = std::floor(ph);
    const double fr = ph - u;
    const auto cycle = static_cast<unsigned long long>(std::fmod(u, 3.0));
    const vc::Ink a = vc::held[cycle];
    const vc::Ink b = vc::held[(cycle + 1) % 3];

    const double sweep = (fr - 0.12) / 0.76;
    const double front =
        (!(sweep >= 0.0) || !std::isfinite(sweep)) ? -0.29 : 1.58 * smoothstep(std::min(sweep, 1.0)) - 0.29;
    const double d =
        m - front - 0.26 * vc::teeth(q) - 0.02 * std::sin(38.0 * q - 13.0 * ph) - 0.01 * std::sin(71.0 * q + 11.0 * ph);
    const vc::Ink hue = d > 0.0 ? a : b;

    // Brightest along the middle of the arc, from a deep blue.
    constexpr vc::Ink deepBlue{12, 19, 35};
    const double brightness = (1.0 - std::fabs(q)) * 0.28 + 0.69;
    vc::Ink colour{static_cast<std::int32_t>(std::lround(std::lerp(double(deepBlue.r), double(hue.r), brightness))),
                   static_cast<std::int32_t>(std::lround(std::lerp(double(deepBlue.g), double(hue.g), brightness))),
                   static_cast<std::int32_t>(std::lround(std::lerp(double(deepBlue.b), double(hue.b), brightness)))};

    if (std::fabs(d) < 0.215 && fr > 0.12 && fr < 0.88) {
        const double e = d / 0.215;
        const double gz = (e + 0.08) / 0.18;
        const double g = std::exp(-gz * gz);
        const double w = std::sin(8.7 * e + 8.0 * q - 10.0 * m + 10.0 * ph);
        const double k = 0.52 + 0.42 * smoothstep(1.0 - std::fabs(e)) * (0.42 * w * w + 0.48);
        colour = vc::mix(colour, vc::spectral(8.0 * ph + 3.0 * e + 3.0 * q), k);
        colour = vc::mix(colour, {255, 249, 230}, 0.84 * g);
    }
    const double z = std::max((p - 0.9) / 0.1, 0.0);
    return vc::mix(colour, finished, z * z * (3.0 - 2.0 * z));
}

} // namespace dial

void rotary(Canvas& canvas, PointF centre, float radius, double value, double origin, bool active, double phase)
{
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !(radius > 0.0f) || !std::isfinite(radius))
        return;
    // A non-finite position would put NaN into the path; show it at the origin instead.
    if (!std::isfinite(origin))
        origin = 0.0;
    if (!std::isfinite(value))
        value = origin;
    canvas.save();
    canvas.setFillRule(FillRule::EvenOdd);

    fillDisc(canvas, centre, 0.88 * radius);
    canvas.setColour(0xFF151617);
    canvas.fill();
    drawCap(canvas, centre, 0.77 * radius, active);

    fillTrack(canvas, centre, radius, 0.0, 0xFF6A707B);
    fillTrack(canvas, centre, radius, 0.72, 0xFF1C202B);

    if (value != origin)
        drawValueArc(canvas, centre, radius, value, origin, phase);

    const double reach = dial::trackHalfWidth(value) - 0.74;
    const Direction d = direction(value);
    canvas.newPath();
    addPoint(canvas, centre, radius - reach, d, true);
    addPoint(canvas, centre, radius + reach, d, false);
    canvas.setColour(0xFFF2F7FF);
    canvas.setLineWidth(1.15);
    canvas.setLineCap(LineCap::Butt);
    canvas.stroke();

    canvas.restore();
}

} // namespace olventra::glass
