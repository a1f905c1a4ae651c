#include "glass/dial_cache.h"

#include "glass/rotary.h"

#include <cmath>

namespace olventra::glass {

namespace {

// How far a dial reaches beyond its radius: the widest track half-width (3.946) and the
// pointer, plus a unit for antialiasing.
constexpr double reachBeyondRadius = 5.0;

} // namespace

DialCache::~DialCache()
{
    clear();
}

void DialCache::clear()
{
    for (Entry& entry : entries_)
        entry = Entry{};
}

DialCache::Entry& DialCache::placeFor(const Key& key)
{
    // A dial keeps its place on the surface: its entry is the one at the same device centre.
    Entry* oldest = &entries_[0];
    for (Entry& entry : entries_) {
        if (entry.drawn && entry.key.deviceX == key.deviceX && entry.key.deviceY == key.deviceY)
            return entry;
        if (!entry.drawn || (oldest->drawn && entry.lastUse < oldest->lastUse))
            oldest = &entry;
    }
    return *oldest;
}

bool DialCache::render(Canvas& target, Entry& entry, PointF centre, float radius, double value, double origin,
                       bool active)
{
    const Key& key = entry.key;
    const double extentX = (radius + reachBeyondRadius) * key.scaleX;
    const double extentY = (radius + reachBeyondRadius) * key.scaleY;
    const double floorX = std::floor(key.deviceX);
    const double floorY = std::floor(key.deviceY);
    entry.originX = static_cast<int>(floorX - std::ceil(extentX));
    entry.originY = static_cast<int>(floorY - std::ceil(extentY));
    const int width = static_cast<int>(2.0 * std::ceil(extentX)) + 2;
    const int height = static_cast<int>(2.0 * std::ceil(extentY)) + 2;
    entry.drawn = false;
    if (!target.makePicture(entry.picture, width, height))
        return false;
    // The picture's pixel grid is the device's, shifted by whole pixels, so the dial lands on
    // the same sub-pixel positions as when drawn directly.
    Canvas& canvas = entry.picture->canvas();
    canvas.setAntialias(key.antialias);
    canvas.translate(key.deviceX - entry.originX, key.deviceY - entry.originY);
    canvas.scale(key.scaleX, key.scaleY);
    canvas.translate(-centre.x, -centre.y);
    glass::rotary(canvas, centre, radius, value, origin, active, 0.0);
    entry.drawn = true;
    return true;
}

void DialCache::rotary(Canvas& canvas, PointF centre, float radius, double value, double origin, bool active,
                       double phase)
{
    const Transform m = canvas.transform();
    const bool axisAligned = m.axisAligned();
    // Only a resting dial looks the same on every frame; an unusual transform or input is drawn
    // as it comes.
    if (phase > 0.0 || !axisAligned || !std::isfinite(value) || !std::isfinite(origin) || !(radius > 0.0f) ||
        !std::isfinite(radius) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
        glass::rotary(canvas, centre, radius, value, origin, active, phase);
        return;
    }
    const DevicePoint device = canvas.toDevice(centre.x, centre.y);
    const Key key{device.x, device.y, m.xx, m.yy, radius, value, origin, active, canvas.antialias()};

    Entry& entry = placeFor(key);
    if (!entry.drawn || !(entry.key == key)) {
        entry.key = key;
        if (!render(canvas, entry, centre, radius, value, origin, active)) {
            glass::rotary(canvas, centre, radius, value, origin, active, phase);
            return;
        }
    } else {
        ++hits_;
    }
    entry.lastUse = ++clock_;

    canvas.save();
    canvas.setTransform(Transform{});
    canvas.drawPicture(*entry.picture, entry.originX, entry.originY, Filter::Good);
    canvas.restore();
}

} // namespace olventra::glass
