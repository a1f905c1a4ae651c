/*
 * Lays out single lines of text with Pango and draws them through Cairo, using only font files
 * loaded into a private configuration. makeResources builds the font map, context and two font
 * descriptions; draw and width then ask layout for a kept layout, and makeLayout builds one on a
 * miss, trimming it if a width limit is exceeded. draw first measures the whole text, then narrows
 * it, and asks for a trimmed layout only when narrowing is not enough. The kept layouts, the
 * remembered transform and the descriptions are shared, unlocked state, so calls on one Fonts must
 * not overlap.
 */
#include "glass/cairo/cairo_fonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace olventra::glass {

namespace {

constexpr std::array<const char*, 2> fontFiles{"OpenSans-Regular.ttf", "OpenSans-Bold.ttf"};

// Open Sans has no "●" (U+25CF), and the private configuration holds no other font to fall
// back on, so the legend's bullets are drawn as shapes: a filled circle in the text's colour.
constexpr std::string_view bullet = "\u25CF";

constexpr std::string_view ellipsis = "\u2026";

// Pango calls this with the current point on the baseline at the shape's left edge. The ink
// rectangle is relative to that point, in Pango units, with negative y upwards.
void drawBullet(cairo_t* cr, PangoAttrShape* shape, gboolean pathOnly, gpointer)
{
    double x = 0.0;
    double y = 0.0;
    cairo_get_current_point(cr, &x, &y);
    const double radius = static_cast<double>(shape->ink_rect.width) / PANGO_SCALE / 2.0;
    const double centreX = x + static_cast<double>(shape->ink_rect.x) / PANGO_SCALE + radius;
    const double centreY = y + static_cast<double>(shape->ink_rect.y) / PANGO_SCALE + radius;
    cairo_new_sub_path(cr);
    cairo_arc(cr, centreX, centreY, radius, 0.0, 2.0 * 3.14159265358979323846);
    cairo_close_path(cr);
    // With pathOnly, Pango is collecting an outline, and filling would use it up.
    if (!pathOnly)
        cairo_fill(cr);
}

void shapeBullets(PangoLayout* layout, std::string_view utf8, float size)
{
    std::size_t at = utf8.find(bullet);
    if (at == std::string_view::npos)
        return;
    // Sizes are fractions of the font size in Pango units. For size 10, em is 10240 and the
    // diameter 5939; ink.y is -3686 - 2969 = -6655, which puts the centre about 0.36 em above the
    // baseline.
    const double em = static_cast<double>(size) * PANGO_SCALE;
    const int diameter = static_cast<int>(0.58 * em);
    const PangoRectangle ink{static_cast<int>(0.1 * em), static_cast<int>(-0.36 * em) - diameter / 2, diameter,
                             diameter};
    // The logical rectangle sets the advance and line height: 0.78 em wide, from 0.75 em above the
    // baseline to 0.25 em below.
    const PangoRectangle logical{0, static_cast<int>(-0.75 * em), static_cast<int>(0.78 * em), static_cast<int>(em)};
    PangoAttrList* attributes = pango_attr_list_new();
    for (; at != std::string_view::npos; at = utf8.find(bullet, at + bullet.size())) {
        PangoAttribute* attribute = pango_attr_shape_new(&ink, &logical);
        // Attribute ranges count bytes, not characters: a bullet at the start of the text covers
        // bytes 0 to 3, the end excluded.
        attribute->start_index = static_cast<guint>(at);
        attribute->end_index = static_cast<guint>(at + bullet.size());
        pango_attr_list_insert(attributes, attribute);
    }
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
}

} // namespace

// Releases in the reverse of the order of creation. The null checks matter because makeResources
// can drop a half-built object.
Fonts::Resources::~Resources()
{
    for (Kept& k : kept)
        if (k.layout)
            g_object_unref(k.layout);
    if (bold)
        pango_font_description_free(bold);
    if (regular)
        pango_font_description_free(regular);
    if (context)
        g_object_unref(context);
    if (fontMap)
        g_object_unref(fontMap);
}

void Fonts::Resources::follow(cairo_t* cr)
{
    cairo_matrix_t current;
    cairo_get_matrix(cr, &current);
    // Shifts count as changes too. matrixKnown forces the first update, when `matrix` holds only
    // zeros and no context's transform.
    if (matrixKnown && current.xx == matrix.xx && current.yx == matrix.yx && current.xy == matrix.xy &&
        current.yy == matrix.yy && current.x0 == matrix.x0 && current.y0 == matrix.y0)
        return;
    pango_cairo_update_context(cr, context);
    matrix = current;
    matrixKnown = true;
}

// Returns a layout that the cache owns: callers must not unref it, and a later call may evict it.
// The width is part of the key, so the whole and trimmed forms of a text take separate slots.
PangoLayout* Fonts::Resources::layout(cairo_t* cr, std::string_view utf8, float size, bool boldFace, int width)
{
    follow(cr);
    Kept* oldest = &kept[0];
    for (Kept& k : kept) {
        if (k.layout && k.size == size && k.bold == boldFace && k.width == width && k.text == utf8) {
            k.lastUse = ++useClock;
            return k.layout;
        }
        // An empty slot beats a filled one; among filled slots the smallest lastUse loses. The
        // last empty slot wins, so the first text goes into slot 127 and the second into 126.
        if (!k.layout || (oldest->layout && k.lastUse < oldest->lastUse))
            oldest = &k;
    }
    // Kept holds a bare pointer, so overwriting the slot would leak the old layout.
    if (oldest->layout)
        g_object_unref(oldest->layout);
    *oldest = Kept{std::string(utf8), size, boldFace, width, makeLayout(utf8, size, boldFace, width), ++useClock};
    return oldest->layout;
}

PangoLayout* Fonts::Resources::makeLayout(std::string_view utf8, float size, bool boldFace, int width) const
{
    PangoLayout* whole = plainLayout(utf8, size, boldFace);
    if (width < 0 || logicalWidth(whole) <= width)
        return whole;
    // Read back from the layout rather than from utf8, since plainLayout may have repaired the
    // bytes and the attributes below describe the repaired text.
    const std::string text = pango_layout_get_text(whole);
    // Cuts between characters a cursor could stand at, so no cluster is split.
    std::vector<std::size_t> cuts;
    int count = 0;
    // The array belongs to `whole` and has one entry per character plus one for the end, so
    // `whole` must live until the loop is done.
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(whole, &count);
    const char* start = text.c_str();
    for (const char* at = start; *at != 0; at = g_utf8_next_char(at)) {
        const auto index = static_cast<int>(g_utf8_pointer_to_offset(start, at));
        if (index > 0 && index < count && attributes[index].is_cursor_position)
            cuts.push_back(static_cast<std::size_t>(at - start));
    }
    g_object_unref(whole);

    // Spaces before the cut go too, so "Open file" cut after five bytes becomes "Open…".
    const auto trimmed = [&](std::size_t cut) {
        std::string shown = text.substr(0, cut);
        while (!shown.empty() && shown.back() == ' ')
            shown.pop_back();
        return shown.append(ellipsis);
    };
    // The longest beginning that fits; with none, the ellipsis alone.
    std::size_t low = 0;
    // low counts the cuts known to fit. Rounding middle up keeps the loop moving when low and high
    // differ by one. With 4 cuts of which 2 fit, it tries 2 (fits), then 3 (does not), and ends
    // with low = 2, so cuts[1] is used.
    std::size_t high = cuts.size();
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        PangoLayout* probe = plainLayout(trimmed(cuts[middle - 1]), size, boldFace);
        const bool fits = logicalWidth(probe) <= width;
        g_object_unref(probe);
        if (fits)
            low = middle;
        else
            high = middle - 1;
    }
    return plainLayout(trimmed(low > 0 ? cuts[low - 1] : 0), size, boldFace);
}

PangoLayout* Fonts::Resources::plainLayout(std::string_view utf8, float size, bool boldFace) const
{
    PangoFontDescription* description = boldFace ? bold : regular;
    // The description is shared, so its size is set anew for each layout; the layout copies it and
    // keeps its own size. An absolute size is not scaled by the screen's resolution, as points
    // would be.
    pango_font_description_set_absolute_size(description, static_cast<double>(size) * PANGO_SCALE);
    PangoLayout* result = pango_layout_new(context);
    pango_layout_set_font_description(result, description);
    // Shows a line break as a glyph instead of starting a second line.
    pango_layout_set_single_paragraph_mode(result, TRUE);
    const auto length = static_cast<gssize>(utf8.size());
    if (g_utf8_validate(utf8.data(), length, nullptr)) {
        pango_layout_set_text(result, utf8.data(), static_cast<int>(length));
        // The bullet positions are byte offsets in utf8, so they hold only when that text was set
        // unchanged. A repair can shift them: one bad byte becomes a three-byte replacement
        // character.
        shapeBullets(result, utf8, size);
    } else {
        // Pango would complain on stderr and drop the text; show what can be shown.
        gchar* repaired = g_utf8_make_valid(utf8.data(), length);
        pango_layout_set_text(result, repaired, -1);
        g_free(repaired);
    }
    return result;
}

int Fonts::Resources::logicalWidth(PangoLayout* layout)
{
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return logical.width;
}

Fonts::Resources* Fonts::makeResources(const std::filesystem::path& folder)
{
    FcConfig* config = FcConfigCreate();
    if (!config)
        return nullptr;
    for (const char* file : fontFiles) {
        const std::string path = (folder / file).string();
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()))) {
            FcConfigDestroy(config);
            return nullptr;
        }
    }
    auto resources = std::make_unique<Resources>();
    // The FreeType kind is asked for because the private configuration below can be set only on a
    // fontconfig-based map.
    resources->fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!resources->fontMap) {
        FcConfigDestroy(config);
        return nullptr;
    }
    // The font map takes its own reference to the configuration.
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(resources->fontMap), config);
    FcConfigDestroy(config);
    resources->context = pango_font_map_create_context(resources->fontMap);
    // Without this renderer the bullets' shape attributes would reserve room but draw nothing.
    pango_cairo_context_set_shape_renderer(resources->context, drawBullet, nullptr, nullptr);

    // No hinting at all: at the small window sizes hinting snapped thin strokes away (the
    // crossbar of a T at 8 pixels), and unhinted metrics keep every text the same shape at every
    // window size.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(resources->context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(resources->context, FALSE);

    resources->regular = pango_font_description_new();
    // Pango does not copy this string, so it must outlive the description.
    pango_font_description_set_family_static(resources->regular, family);
    pango_font_description_set_weight(resources->regular, PANGO_WEIGHT_NORMAL);
    resources->bold = pango_font_description_copy(resources->regular);
    pango_font_description_set_weight(resources->bold, PANGO_WEIGHT_BOLD);
    return resources.release();
}

Fonts::Fonts(Resources* resources) : resources_(resources) {}

Fonts::~Fonts() = default;

void Fonts::Resources::draw(cairo_t* cr, std::string_view utf8, RectF box, float size, Color colour, bool centred,
                            bool boldFace)
{
    // Writing the test as !(size > 0) rejects NaN as well as zero and negative sizes.
    if (utf8.empty() || !(size > 0.0f) || !std::isfinite(size) || !std::isfinite(box.x) || !std::isfinite(box.y) ||
        !std::isfinite(box.width) || !std::isfinite(box.height))
        return;
    // A negative width counts as no room. The upper bound keeps the trim limit within an int: 1e5
    // × 1024 is 102,400,000, which leaves space for the division by squeeze.
    const double room = std::clamp(static_cast<double>(box.width), 0.0, 1.0e5);
    PangoLayout* shown = layout(cr, utf8, size, boldFace, -1);
    PangoRectangle logical;
    pango_layout_get_extents(shown, nullptr, &logical);

    // A text a little too wide is drawn a little narrower rather than losing its end; beyond that
    // it is also trimmed with "…", in the room the narrowest drawing gives.
    double squeeze = 1.0;
    const double natural = static_cast<double>(logical.width) / PANGO_SCALE;
    if (natural > room) {
        squeeze = room / natural;
        // If maximumSqueeze were 0.2, a room of 100 would draw a text of 110 at 0.909, but hold
        // one of 150 at 0.8 and trim it to 100 / 0.8 = 125 units, which come out 100 wide.
        if (squeeze < 1.0 - maximumSqueeze) {
            squeeze = 1.0 - maximumSqueeze;
            // This call may evict the first layout, so `shown` is replaced and measured again.
            shown = layout(cr, utf8, size, boldFace, static_cast<int>(room / squeeze * PANGO_SCALE));
            pango_layout_get_extents(shown, nullptr, &logical);
        }
    }
    const double height = static_cast<double>(logical.height) / PANGO_SCALE;
    const double drawnWidth = static_cast<double>(logical.width) / PANGO_SCALE * squeeze;
    // Centred here rather than by Pango, which leaves a trimmed line at the left edge.
    const double left = centred ? box.x + (room - drawnWidth) / 2.0 : box.x;

    cairo_save(cr);
    cairo_set_source_rgba(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0,
                          (colour >> 24) / 255.0);
    // Moving before scaling keeps the squeeze anchored at the text's left edge. The squeeze is
    // applied after layout has followed the caller's transform, so it does not force the kept
    // layouts to be redone.
    cairo_translate(cr, left, box.y + (box.height - height) / 2.0);
    cairo_scale(cr, squeeze, 1.0);
    cairo_move_to(cr, -static_cast<double>(logical.x) / PANGO_SCALE, 0.0);
    pango_cairo_show_layout(cr, shown);
    cairo_restore(cr);
}

// The natural width, before any narrowing or trimming. It uses the same unlimited layout as draw,
// so measuring a text first spares draw the work.
double Fonts::Resources::width(cairo_t* cr, std::string_view utf8, float size, bool boldFace)
{
    if (utf8.empty() || !(size > 0.0f) || !std::isfinite(size))
        return 0.0;
    PangoLayout* shown = layout(cr, utf8, size, boldFace, -1);
    PangoRectangle logical;
    pango_layout_get_extents(shown, nullptr, &logical);
    return static_cast<double>(logical.width) / PANGO_SCALE;
}

} // namespace olventra::glass

namespace olventra::glass {

std::string Fonts::faceName(bool bold) const
{
    PangoFontDescription* description = bold ? resources_->bold : resources_->regular;
    // Loading a font needs a size; this one stays in the shared description until plainLayout sets
    // its own.
    pango_font_description_set_absolute_size(description, 12.0 * PANGO_SCALE);
    PangoFont* font = pango_context_load_font(resources_->context, description);
    if (!font)
        return {};
    std::string name;
    if (PangoFontFace* face = pango_font_get_face(font)) {
        if (PangoFontFamily* fontFamily = pango_font_face_get_family(face))
            name = pango_font_family_get_name(fontFamily);
        name += ' ';
        name += pango_font_face_get_face_name(face);
    }
    // The face and family are borrowed from the font, so their names are copied before it is
    // released.
    g_object_unref(font);
    return name;
}

} // namespace olventra::glass
