#pragma once

#include "glass/canvas.h"

#include <array>
#include <cstdint>
#include <memory>

namespace olventra::glass {

// Keeps the pictures of resting dials so that a repaint copies them instead of rasterising
// their tracks and arcs again. A dial that is animating (phase > 0) is drawn directly. One cache
// serves one drawing surface; it holds one picture per dial place on that surface.
class DialCache
{
public:
    DialCache() = default;
    ~DialCache();
    DialCache(const DialCache&) = delete;
    DialCache& operator=(const DialCache&) = delete;

    // Draws exactly what glass::rotary draws with the same arguments.
    void rotary(Canvas& canvas, PointF centre, float radius, double value, double origin, bool active, double phase);

    // Forgets every picture (the surface was resized or recreated).
    void clear();

    // How many dials were drawn from a kept picture since the cache was made (for tests).
    std::uint64_t hits() const { return hits_; }

private:
    struct Key {
        double deviceX = 0.0; // the centre on the device, with its sub-pixel part
        double deviceY = 0.0;
        double scaleX = 0.0;
        double scaleY = 0.0;
        float radius = 0.0f;
        double value = 0.0;
        double origin = 0.0;
        bool active = false;
        Antialias antialias = Antialias::Default;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        std::unique_ptr<Picture> picture;
        bool drawn = false; // the picture holds the key's dial
        int originX = 0;    // device pixel of the picture's top-left corner
        int originY = 0;
        std::uint64_t lastUse = 0;
    };

    Entry& placeFor(const Key& key);
    static bool render(Canvas& canvas, Entry& entry, PointF centre, float radius, double value, double origin,
                       bool active);

    static constexpr std::size_t capacity = 24; // more than the editor's eleven dials
    std::array<Entry, capacity> entries_{};
    std::uint64_t clock_ = 0;
    std::uint64_t hits_ = 0;
};

} // namespace olventra::glass
