#pragma once

#include "glass/canvas.h"

#include <cstdint>

namespace olventra::glass {

namespace consumption {

// The effect's integer hash (lowbias32) and the random number 0..1 it gives for a key.
std::uint32_t lowbias32(std::uint32_t x);
double random(std::uint32_t key, std::uint32_t seed);

// Draws through a plain function pointer so that the template below stays a thin wrapper.
using ContentCall = void (*)(const void* content);
void draw(Canvas& canvas, RectF area, float time, float amount, bool reverse, bool running, unsigned long long seed,
          float scale, ContentCall call, const void* content);

} // namespace consumption

// Burns an element in (or out, when `reverse`) behind a ragged front with a rainbow seam.
// `amount` places the front, `time` (0..1) animates it, `seed` fixes its randomness, `scale` is
// one effect unit in world units. Not `running`: the content alone. `amount` <= 0: nothing.
template <typename F>
void drawVivoredConsumption(Canvas& canvas, RectF area, float time, float amount, bool reverse, bool running,
                            unsigned long long seed, float scale, const F& content)
{
    consumption::draw(
        canvas, area, time, amount, reverse, running, seed, scale,
        [](const void* callable) { (*static_cast<const F*>(callable))(); }, &content);
}

} // namespace olventra::glass
