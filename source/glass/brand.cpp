#include "glass/brand.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

namespace olventra::brand {

namespace {

struct GridPoint {
    float x;
    float y;
};

// The emblem: a teal hexagon crossed by the compressor's bent transfer line, a light rising
// stroke and a dark flat one, each with a lighter facet along its upper edge.
void polygon(cairo_t* cr, float x, float y, float w, float h, glass::Color colour,
             std::initializer_list<GridPoint> points)
{
    cairo_new_path(cr);
    bool first = true;
    for (const GridPoint p : points) {
        const double px = x + w * p.x / 64.0;
        const double py = y + h * p.y / 64.0;
        if (first)
            cairo_move_to(cr, px, py);
        else
            cairo_line_to(cr, px, py);
        first = false;
    }
    cairo_close_path(cr);
    glass::setSource(cr, colour);
    cairo_fill(cr);
}

struct PngReader {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;

    static cairo_status_t read(void* closure, unsigned char* data, unsigned int length)
    {
        auto* self = static_cast<PngReader*>(closure);
        if (self->bytes.size() - self->position < length)
            return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, self->bytes.data() + self->position, length);
        self->position += length;
        return CAIRO_STATUS_SUCCESS;
    }
};

} // namespace

void draw(cairo_t* cr, float x, float y, float w, float h)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return;
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    polygon(cr, x, y, w, h, 0xFF5DD5C1, {{32, 2}, {58, 17}, {58, 47}, {32, 62}, {6, 47}, {6, 17}});
    polygon(cr, x, y, w, h, 0xFFC3FFED, {{11, 49}, {11, 41}, {29, 20}, {38, 20}, {38, 27}, {19, 49}});
    polygon(cr, x, y, w, h, 0xFF38B5AD, {{36, 20}, {50, 20}, {54, 24.5f}, {50, 29}, {36, 29}, {33, 24.5f}});
    polygon(cr, x, y, w, h, 0xFFEDFFF7, {{11, 41}, {29, 20}, {33, 20}, {14, 43}});
    polygon(cr, x, y, w, h, 0xFF5CE3C8, {{33, 24.5f}, {36, 20}, {50, 20}, {54, 24.5f}});
    cairo_restore(cr);
}

Picture openLogo()
{
    PngReader reader{brim::chrome::brimAudio};
    // Cairo's decoder premultiplies the picture's straight alpha.
    Picture picture{cairo_image_surface_create_from_png_stream(&PngReader::read, &reader)};
    if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return picture;
}

namespace {

// The logo filtered down to its drawn size, kept with the logo picture for the last transform:
// filtering 1024 × 294 pixels down to 71 × 20 on every frame would cost more than the graph.
struct Shrunk {
    cairo_surface_t* picture = nullptr;
    double scaleX = 0.0; // device pixels per picture pixel
    double scaleY = 0.0;
    double fractionX = 0.0; // sub-pixel position of the picture's corner on the device
    double fractionY = 0.0;

    ~Shrunk()
    {
        if (picture)
            cairo_surface_destroy(picture);
    }
};

const cairo_user_data_key_t shrunkKey{};

void forget(void* data)
{
    delete static_cast<Shrunk*>(data);
}

// The shrunk copy for a corner at device (x, y) and the given scales; null when it cannot be made.
const Shrunk* shrunkFor(cairo_surface_t* logo, double x, double y, double scaleX, double scaleY, int width, int height)
{
    const double fractionX = x - std::floor(x);
    const double fractionY = y - std::floor(y);
    auto* kept = static_cast<Shrunk*>(cairo_surface_get_user_data(logo, &shrunkKey));
    if (kept && kept->scaleX == scaleX && kept->scaleY == scaleY && kept->fractionX == fractionX &&
        kept->fractionY == fractionY)
        return kept;

    const double drawnWidth = std::ceil(fractionX + width * scaleX);
    const double drawnHeight = std::ceil(fractionY + height * scaleY);
    if (!(drawnWidth >= 1.0 && drawnHeight >= 1.0 && drawnWidth <= 4096.0 && drawnHeight <= 4096.0))
        return nullptr;
    auto made = std::make_unique<Shrunk>();
    made->picture =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(drawnWidth), static_cast<int>(drawnHeight));
    if (cairo_surface_status(made->picture) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    made->scaleX = scaleX;
    made->scaleY = scaleY;
    made->fractionX = fractionX;
    made->fractionY = fractionY;
    cairo_t* cr = cairo_create(made->picture);
    cairo_translate(cr, fractionX, fractionY);
    cairo_scale(cr, scaleX, scaleY);
    cairo_set_source_surface(cr, logo, 0.0, 0.0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_rectangle(cr, 0.0, 0.0, width, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(made->picture);
    Shrunk* result = made.get();
    if (cairo_surface_set_user_data(logo, &shrunkKey, made.get(), forget) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    made.release(); // the logo owns it now, and deleted the one it replaced
    return result;
}

} // namespace

void drawLogo(cairo_t* cr, cairo_surface_t* logo, glass::RectF box)
{
    if (!logo || cairo_surface_get_type(logo) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    const int width = cairo_image_surface_get_width(logo);
    const int height = cairo_image_surface_get_height(logo);
    // A non-finite transform would put the whole context into an error state.
    if (width <= 0 || height <= 0 || !(box.width > 0.0f) || !(box.height > 0.0f) || !std::isfinite(box.x) ||
        !std::isfinite(box.y) || !std::isfinite(box.width) || !std::isfinite(box.height))
        return;
    // Fitted, not stretched: the picture is wider than its box.
    const double scale = std::min(box.width / static_cast<double>(width), box.height / static_cast<double>(height));
    const double left = box.x + (box.width - width * scale) / 2.0;
    const double top = box.y + (box.height - height * scale) / 2.0;

    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    if (matrix.xy == 0.0 && matrix.yx == 0.0 && matrix.xx > 0.0 && matrix.yy > 0.0) {
        double x = left;
        double y = top;
        cairo_user_to_device(cr, &x, &y);
        if (const Shrunk* shrunk = shrunkFor(logo, x, y, scale * matrix.xx, scale * matrix.yy, width, height)) {
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_set_source_surface(cr, shrunk->picture, std::floor(x), std::floor(y));
            cairo_new_path(cr);
            cairo_rectangle(cr, std::floor(x), std::floor(y), cairo_image_surface_get_width(shrunk->picture),
                            cairo_image_surface_get_height(shrunk->picture));
            cairo_fill(cr);
            cairo_restore(cr);
            return;
        }
    }
    cairo_save(cr);
    cairo_translate(cr, left, top);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, logo, 0.0, 0.0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0.0, 0.0, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace olventra::brand
