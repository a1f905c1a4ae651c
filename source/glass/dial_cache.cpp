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
    for (Entry& entry : entries_) {
        if (entry.picture)
            cairo_surface_destroy(entry.picture);
        entry = Entry{};
    }
}

DialCache::Entry& DialCache::placeFor(const Key& key)
{
    // A dial keeps its place on the surface: its entry is the one at the same device centre.
    Entry* oldest = &entries_[0];
    for (Entry& entry : entries_) {
        if (entry.picture && entry.key.deviceX == key.deviceX && entry.key.deviceY == key.deviceY)
            return entry;
        if (!entry.picture || (oldest->picture && entry.lastUse < oldest->lastUse))
            oldest = &entry;
    }
    return *oldest;
}

bool DialCache::render(Entry& entry, PointF centre, float radius, double value, double origin, bool active)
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
    if (entry.picture)
        cairo_surface_destroy(entry.picture);
    entry.picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(entry.picture) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(entry.picture);
        entry.picture = nullptr;
        return false;
    }
    // The picture's pixel grid is the device's, shifted by whole pixels, so the dial lands on
    // the same sub-pixel positions as when drawn directly.
    cairo_t* cr = cairo_create(entry.picture);
    cairo_set_antialias(cr, key.antialias);
    cairo_translate(cr, key.deviceX - entry.originX, key.deviceY - entry.originY);
    cairo_scale(cr, key.scaleX, key.scaleY);
    cairo_translate(cr, -centre.x, -centre.y);
    glass::rotary(cr, centre, radius, value, origin, active, 0.0);
    cairo_destroy(cr);
    cairo_surface_flush(entry.picture);
    return true;
}

void DialCache::rotary(cairo_t* cr, PointF centre, float radius, double value, double origin, bool active, double phase)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const bool axisAligned = m.xy == 0.0 && m.yx == 0.0 && m.xx > 0.0 && m.yy > 0.0;
    // Only a resting dial looks the same on every frame; an unusual transform or input is drawn
    // as it comes.
    if (phase > 0.0 || !axisAligned || !std::isfinite(value) || !std::isfinite(origin) || !(radius > 0.0f) ||
        !std::isfinite(radius) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
        glass::rotary(cr, centre, radius, value, origin, active, phase);
        return;
    }
    double deviceX = centre.x;
    double deviceY = centre.y;
    cairo_user_to_device(cr, &deviceX, &deviceY);
    const Key key{deviceX, deviceY, m.xx, m.yy, radius, value, origin, active, cairo_get_antialias(cr)};

    Entry& entry = placeFor(key);
    if (!entry.picture || !(entry.key == key)) {
        entry.key = key;
        if (!render(entry, centre, radius, value, origin, active)) {
            glass::rotary(cr, centre, radius, value, origin, active, phase);
            return;
        }
    } else {
        ++hits_;
    }
    entry.lastUse = ++clock_;

    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, entry.picture, entry.originX, entry.originY);
    cairo_new_path(cr);
    cairo_rectangle(cr, entry.originX, entry.originY, cairo_image_surface_get_width(entry.picture),
                    cairo_image_surface_get_height(entry.picture));
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace olventra::glass
