#include "glass/consumption.h"

#include "glass/ink.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace olventra::glass::consumption {

namespace vc = ruroz::vivored_control;

namespace {

constexpr int glowColumns = 177;
constexpr int maxGlowRows = 112;
constexpr int frontPoints = 45;

double smoothstep(double u)
{
    return u * u * (3.0 - 2.0 * u);
}
double clamp01(double u)
{
    return std::min(std::max(u, 0.0), 1.0);
}

// 32 steps between each pair of neighbouring rainbow colours, built once.
const std::array<vc::Ink, 256>& palette()
{
    static std::array<vc::Ink, 256> table;
    static std::once_flag built;
    std::call_once(built, [] {
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = vc::spectral(static_cast<double>(i) / 32.0);
    });
    return table;
}

struct Bump {
    double offset = 0.0;
    double amplitude = 0.0;
    double phase = 0.0;
    double drift = 0.0;
};

// Everything one call derives from its arguments before it draws.
struct Front {
    RectF area;
    double time;
    double s;   // one effect unit in world units
    double dir; // +1 burning in, -1 burning out
    double frontX;
    double edgePhaseA;
    double edgePhaseB;
    std::array<Bump, 4> bumps;

    double bumpsAt(double y) const
    {
        double sum = 0.0;
        for (const Bump& b : bumps) {
            if (b.amplitude <= 0.05)
                continue;
            const double z = (y - b.offset - b.phase * b.drift) / (6.8 * s);
            const double bulge = std::max(0.0, 1.0 - z * z);
            sum += b.amplitude * bulge * bulge;
        }
        return sum;
    }

    // The front's x at a height fraction f (0 top, 1 bottom): slanted, jagged, writhing.
    double edge(double f) const
    {
        const double jag = 7.0 * std::sin(15.0 * f + 4.0 * time + edgePhaseA) + 21.0 * vc::teeth(2.9 * f - 1.45) +
                           2.4 * std::sin(34.0 * f - 6.0 * time + edgePhaseB);
        return ((0.5 - f) * area.height * 0.65 + jag * s) * dir + frontX;
    }
};

Front makeFront(RectF area, double time, double amount, bool reverse, std::uint32_t seed, double s)
{
    Front front{};
    front.area = area;
    front.time = time;
    front.s = s;
    front.dir = reverse ? -1.0 : 1.0;
    front.frontX = (area.x - 72.0 * s) + amount * (area.width + 144.0 * s);
    front.edgePhaseA = 6.28 * random(0x9E3779B9u, seed);
    front.edgePhaseB = 6.28 * random(0xDAA66D2Bu, seed);
    for (std::uint32_t k = 0; k < 4; ++k) {
        const std::uint32_t key = 0x2E2AC13Au + k * 0x78DDE6E4u;
        const double h0 = random(key, seed);
        const double h1 = random(key + 0x9E3779B9u, seed);
        const double h2 = random(key + 0x3C6EF372u, seed);
        const double h3 = random(key + 0xDAA66D2Bu, seed);
        const double u = (time - (0.07 * h0 + 0.136 * k + 0.1)) / 0.36;
        if (!(u > 0.0 && u < 1.0))
            continue;
        Bump& b = front.bumps[k];
        b.offset = (0.74 * h1 + 0.13) * area.height;
        b.amplitude = (1.0 - smoothstep(std::max((u - 0.46) / 0.54, 0.0))) * smoothstep(std::min(u / 0.44, 1.0)) *
                      (12.0 * h2 + 9.0) * s;
        b.phase = u;
        b.drift = (h3 - 0.5) * 14.0 * s;
    }
    return front;
}

// The cardinal spline through the points becomes cubic Béziers: for the segment P[i] to
// P[i+1] the controls are P[i] + t/3·(P[i+1] − P[i−1]) and P[i+1] − t/3·(P[i+2] − P[i]), the
// end points standing in for their missing neighbours.
void addCardinalSpline(Canvas& canvas, const std::array<PointF, frontPoints>& p, double tension)
{
    const double k = tension / 3.0;
    canvas.moveTo(p[0].x, p[0].y);
    for (int i = 0; i + 1 < frontPoints; ++i) {
        const PointF& before = p[std::max(i - 1, 0)];
        const PointF& from = p[i];
        const PointF& to = p[i + 1];
        const PointF& after = p[std::min(i + 2, frontPoints - 1)];
        canvas.curveTo(from.x + k * (to.x - before.x), from.y + k * (to.y - before.y), to.x - k * (after.x - from.x),
                       to.y - k * (after.y - from.y), to.x, to.y);
    }
}

void drawContentBehindFront(Canvas& canvas, const Front& front, bool reverse, ContentCall call, const void* content)
{
    const RectF& area = front.area;
    std::array<PointF, frontPoints> points;
    for (int k = 0; k < frontPoints; ++k) {
        const double f = static_cast<double>(k) / (frontPoints - 1);
        const double x = reverse ? front.edge(f) - front.bumpsAt(area.height * f) : front.edge(f) - 19.0 * front.s;
        points[k] = {static_cast<float>(x), static_cast<float>(area.y + area.height * f)};
    }
    const double left = std::min(static_cast<double>(points[0].x) - 1.0, static_cast<double>(area.x) - 145.0);
    canvas.save();
    canvas.newPath();
    addCardinalSpline(canvas, points, 0.34);
    canvas.lineTo(left, area.y + area.height);
    canvas.lineTo(left, area.y);
    canvas.closePath();
    canvas.clip();
    call(content);
    canvas.restore();
}

// sin(start + k·step) for k = 0, 1, 2, … by rotation.
struct Wave {
    double sine;
    double cosine;
    double stepSine;
    double stepCosine;

    Wave(double start, double step)
        : sine(std::sin(start)), cosine(std::cos(start)), stepSine(std::sin(step)), stepCosine(std::cos(step))
    {}

    void advance()
    {
        const double next = sine * stepCosine + cosine * stepSine;
        cosine = cosine * stepCosine - sine * stepSine;
        sine = next;
    }
};

// Premultiplied 0xAARRGGBB, as pictures hold it, from straight alpha.
std::uint32_t premultiplied(double alpha, vc::Ink colour)
{
    const auto a = static_cast<std::uint32_t>(255.0 * alpha);
    auto scaled = [a](std::int32_t channel) {
        return (static_cast<std::uint32_t>(std::clamp(channel, 0, 255)) * a + 127u) / 255u;
    };
    return (a << 24) | (scaled(colour.r) << 16) | (scaled(colour.g) << 8) | scaled(colour.b);
}

void drawGlow(Canvas& canvas, const Front& front, bool reverse, std::uint32_t seed)
{
    // One buffer per thread, reused: painting stays free of allocation and of a large stack frame.
    thread_local std::array<std::uint32_t, glowColumns * maxGlowRows> pixels;
    const RectF& area = front.area;
    const double s = front.s;
    const int rows = static_cast<int>(
        std::clamp(std::ceil(static_cast<double>(area.height)), 1.0, static_cast<double>(maxGlowRows)));
    std::fill_n(pixels.begin(), glowColumns * rows, 0u);

    const double left = front.frontX - 88.0 * s;
    const double g0 = 1.15 * random(0xF1BBCDC8u, seed) + 0.9 * front.time;
    const double behind = reverse ? 12.0 : 48.0;
    const double ahead = reverse ? 48.0 : 12.0;
    const auto& colours = palette();
    constexpr vc::Ink seamWhite{229, 249, 255};

    for (int r = 0; r < rows; ++r) {
        const double f = (r + 0.5) / rows;
        const double y = area.height * f;
        const double e = front.edge(f) + 0.65 * front.dir * front.bumpsAt(y);
        const double s1 = std::sin(21.0 * f - 7.0 * front.time);
        const double s2 = std::sin(38.0 * f + 5.0 * front.time);
        const int first = static_cast<int>(
            std::clamp(std::floor((e - behind * s - left) / s - 0.5) - 1.0, 0.0, static_cast<double>(glowColumns)));
        const int last = static_cast<int>(
            std::clamp(std::ceil((e + ahead * s - left) / s - 0.5) + 2.0, 0.0, static_cast<double>(glowColumns)));
        // Along a row d moves by one unit per column, so the three waves in d advance by a fixed
        // angle per column: rotate them instead of evaluating three sines per pixel.
        const double d0 = (left + (first + 0.5) * s - e) * front.dir / s;
        Wave wave1(22.0 * f + 0.23 * d0 - 9.0 * front.time, 0.23 * front.dir);
        Wave wave2(0.37 * d0 - 37.0 * f + 0.8 * s2, 0.37 * front.dir);
        Wave wave3(20.0 * f + 0.23 * d0 + 7.0 * front.time, 0.23 * front.dir);
        for (int c = first; c < last; ++c, wave1.advance(), wave2.advance(), wave3.advance()) {
            const double px = left + (c + 0.5) * s;
            const double d = (px - e) * front.dir / s;
            if (d < -48.0 || d > 12.0)
                continue;
            const double w1 = wave1.sine;
            const double w2 = wave2.sine;
            const double w3 = wave3.sine;
            const double v =
                (1.0 - smoothstep(std::max((d - 1.0) / 11.0, 0.0))) * smoothstep(std::min((d + 48.0) / 24.0, 1.0));
            const double wave = 0.5 * std::cos((1.9 * w2 + 3.8 * w1 + d) * 0.55 + 0.85 * s1) + 0.5;
            const double q = wave * wave;
            const double coreBase = std::max(0.0, 1.0 - std::fabs(d - 1.8) / 6.3);
            const double core = coreBase * coreBase;
            const double tail = clamp01((-18.0 - d) / 21.0);
            double glitter = 0.0;
            if (d < -10.0) {
                const std::uint32_t g = (static_cast<std::uint32_t>(r) * 0xAABu + 1u +
                                         static_cast<std::uint32_t>(std::trunc(std::max(px, 0.0))) * 0x3CBu) *
                                        0x9E3779B9u;
                if (random(g, seed) > 0.935)
                    glitter = (0.4 * random(g + 0x9E3779B9u, seed) + 0.22) * v;
            }
            const double alpha =
                std::clamp((0.55 * q + 0.32) * (1.0 - 0.39 * smoothstep(tail)) * v * (0.42 * w3 * w3 + 0.58) +
                               0.56 * core + glitter,
                           0.0, 0.97);
            if (!(alpha > 0.01))
                continue;
            const auto index = static_cast<std::size_t>(static_cast<long long>(
                                   std::trunc((0.088 * d + 5.1 + f + g0 + 0.37 * s1 + 0.14 * q + 16.0) * 32.0))) &
                               255u;
            const vc::Ink colour = vc::mix(colours[index], seamWhite, 0.72 * core + 0.1 * q);
            pixels[static_cast<std::size_t>(r) * glowColumns + static_cast<std::size_t>(c)] =
                premultiplied(alpha, colour);
        }
    }

    canvas.drawPixels(pixels.data(), glowColumns, rows, glowColumns * 4, left, area.y, s, area.height / rows,
                      Filter::Bilinear, Extend::Pad);
}

void drawEmbers(Canvas& canvas, const Front& front, std::uint32_t seed)
{
    const RectF& area = front.area;
    const double s = front.s;
    for (std::uint32_t k = 0; k < 4; ++k) {
        const Bump& b = front.bumps[k];
        if (b.amplitude < 1.0 || b.phase < 0.41)
            continue;
        const double u = b.phase;
        const double visibility =
            smoothstep(std::min((u - 0.41) / 0.14, 1.0)) * (1.0 - smoothstep(clamp01((u - 0.76) / 0.24)));
        const double lift = 16.0 * smoothstep(clamp01(2.0 * (u - 0.5))) + 7.0;
        const std::uint32_t base = 0xE162C24Fu - k * 0x7E50EAB7u;
        for (std::uint32_t j = 0; j < 9; ++j) {
            const std::uint32_t e = base + 0x700CB87Fu + j * 0x9E3779B9u;
            const double y = std::min(std::max(b.offset + u * b.drift + (random(e, seed) - 0.5) * 15.0 * s, 1.0),
                                      static_cast<double>(area.height) - 1.0);
            const double x = front.edge(y / area.height) +
                             front.dir * ((random(e + 0x6BE305FDu, seed) - 0.3) * b.amplitude - lift * s);
            const double radius = s * (0.55 * random(e + 0x8FF34781u, seed) + 0.38);
            const vc::Ink colour = vc::spectral(4.0 * random(e + 0xB3380115u, seed) + 3.6 + 2.0 * front.time);
            // Whole steps of 1/255, so the colour holds the alpha exactly.
            const auto alpha = static_cast<std::uint32_t>(std::trunc(168.0 * visibility));
            canvas.setColour((alpha << 24) | (static_cast<std::uint32_t>(std::clamp(colour.r, 0, 255)) << 16) |
                             (static_cast<std::uint32_t>(std::clamp(colour.g, 0, 255)) << 8) |
                             static_cast<std::uint32_t>(std::clamp(colour.b, 0, 255)));
            canvas.newPath();
            canvas.arc(x, area.y + y, radius, 0.0, 2.0 * 3.14159265358979323846);
            canvas.fill();
        }
    }
}

bool finite(RectF r)
{
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

} // namespace

std::uint32_t lowbias32(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

double random(std::uint32_t key, std::uint32_t seed)
{
    return (lowbias32(key ^ seed) & 0xFFFFu) / 65535.0;
}

void draw(Canvas& canvas, RectF area, float time, float amount, bool reverse, bool running, unsigned long long seed,
          float scale, ContentCall call, const void* content)
{
    if (!running) {
        call(content);
        return;
    }
    if (!(amount > 0.0f))
        return;
    // Degenerate input would turn the front into NaN or divide by zero; there is nothing to burn.
    if (!finite(area) || !(area.width > 0.0f) || !(area.height > 0.0f) || !(scale > 0.0f) || !std::isfinite(scale) ||
        !std::isfinite(time) || !std::isfinite(amount))
        return;
    const auto seed32 = static_cast<std::uint32_t>(seed);
    const Front front = makeFront(area, time, amount, reverse, seed32, scale);
    drawContentBehindFront(canvas, front, reverse, call, content);
    drawGlow(canvas, front, reverse, seed32);
    canvas.save();
    drawEmbers(canvas, front, seed32);
    canvas.restore();
}

} // namespace olventra::glass::consumption
