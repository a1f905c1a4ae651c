/*
 * Scales an image onto whole device pixels by treating the two directions separately. axis works
 * out, for each device column or row, which source pixels count and how much, together with the
 * part of it the image covers. resample clips the drawn rectangle to the target, calls axis for
 * both directions, and multiplies row and column weights to sum the source pixels.
 */
#include "glass/gdiplus/resample.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace olventra::glass {

namespace {

struct Tap {
    int index;
    float weight;
};

// For each device pixel of [first, first + count): its source taps and its coverage.
struct Axis {
    std::vector<std::size_t> begin; // into taps, count + 1 entries
    std::vector<Tap> taps;
    std::vector<float> coverage;
};

bool axis(int first, int count, double origin, double scale, int sourceSize, Extend extend, Axis& result)
{
    // Half the tent's width in source pixels: at scale 2 it is 1, at scale 0.5 it is 2.
    const double support = std::max(1.0, 1.0 / scale);
    const double end = origin + scale * sourceSize;
    result.begin.assign(1, 0);
    for (int i = first; i < first + count; ++i) {
        // With origin 0 and scale 2, device pixel 1 has its centre at 0.25. The taps are then
        // source pixels 0 and 1, weighing 0.75 and 0.25.
        const double centre = (i + 0.5 - origin) / scale - 0.5; // in source pixel centres
        const int low = static_cast<int>(std::ceil(centre - support));
        const int high = static_cast<int>(std::floor(centre + support));
        // Bounds the work when shrinking: scales below roughly 1/2048 are refused.
        if (high - low > 4096)
            return false;
        const std::size_t start = result.taps.size();
        float total = 0.0f;
        for (int k = low; k <= high; ++k) {
            const auto weight = static_cast<float>(1.0 - std::abs(k - centre) / support);
            if (weight <= 0.0f)
                continue;
            total += weight;
            int index = k;
            // With None the tap stays in the list and its weight in the total, so the missing
            // pixel fades the result instead of handing its share to its neighbours. With Repeat
            // and 4 source pixels, k = -1 becomes 3.
            if (k < 0 || k >= sourceSize) {
                if (extend == Extend::None)
                    index = -1; // nothing there
                else if (extend == Extend::Repeat)
                    index = ((k % sourceSize) + sourceSize) % sourceSize;
                else
                    index = std::clamp(k, 0, sourceSize - 1);
            }
            result.taps.push_back({index, weight});
        }
        // The weights then add up to 1, so an area of one colour keeps that colour.
        for (std::size_t t = start; t < result.taps.size(); ++t)
            result.taps[t].weight /= total;
        result.begin.push_back(result.taps.size());
        // An image starting at 0.25 covers 0.75 of pixel 0.
        const double covered = std::min<double>(i + 1, end) - std::max<double>(i, origin);
        result.coverage.push_back(static_cast<float>(std::clamp(covered, 0.0, 1.0)));
    }
    return true;
}

} // namespace

bool resample(const std::uint32_t* pixels, int rowPixels, int sourceWidth, int sourceHeight, const Transform& world,
              Extend extend, int targetWidth, int targetHeight, std::vector<std::uint32_t>& out, int& left, int& top,
              int& width, int& height)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || !world.axisAligned())
        return false;
    const double x0 = world.x0;
    const double y0 = world.y0;
    const double x1 = x0 + world.xx * sourceWidth;
    const double y1 = y0 + world.yy * sourceHeight;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    // Rounded outwards so that partly covered edge pixels are included, then clipped to the
    // target.
    left = static_cast<int>(std::max(0.0, std::floor(x0)));
    top = static_cast<int>(std::max(0.0, std::floor(y0)));
    const int right = static_cast<int>(std::min<double>(targetWidth, std::ceil(x1)));
    const int bottom = static_cast<int>(std::min<double>(targetHeight, std::ceil(y1)));
    width = right - left;
    height = bottom - top;
    if (width <= 0 || height <= 0)
        return false;
    Axis columns;
    Axis rows;
    try {
        if (!axis(left, width, x0, world.xx, sourceWidth, extend, columns) ||
            !axis(top, height, y0, world.yy, sourceHeight, extend, rows))
            return false;
        out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (std::size_t r = rows.begin[j]; r < rows.begin[j + 1]; ++r) {
                const Tap row = rows.taps[r];
                if (row.index < 0)
                    continue;
                const std::uint32_t* line = pixels + static_cast<std::size_t>(row.index) * rowPixels;
                for (std::size_t c = columns.begin[i]; c < columns.begin[i + 1]; ++c) {
                    const Tap column = columns.taps[c];
                    if (column.index < 0)
                        continue;
                    // The four bytes are summed alike, so their order does not matter here. This
                    // needs premultiplied input, or the colour of transparent pixels would bleed
                    // in.
                    const std::uint32_t value = line[column.index];
                    const float weight = row.weight * column.weight;
                    for (int channel = 0; channel < 4; ++channel)
                        sum[channel] += weight * static_cast<float>((value >> (8 * channel)) & 0xFF);
                }
            }
            const float coverage = rows.coverage[j] * columns.coverage[i];
            std::uint32_t value = 0;
            for (int channel = 0; channel < 4; ++channel) {
                // Alpha is scaled by the coverage along with the colours, so the result stays
                // premultiplied. Adding 0.5 before the cast rounds to nearest: 127.6 becomes 128.
                const auto level = static_cast<std::uint32_t>(std::clamp(sum[channel] * coverage + 0.5f, 0.0f, 255.0f));
                value |= level << (8 * channel);
            }
            out[static_cast<std::size_t>(j) * width + i] = value;
        }
    }
    return true;
}

} // namespace olventra::glass
