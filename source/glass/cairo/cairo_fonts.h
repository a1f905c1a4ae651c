#pragma once

#include "glass/text.h"

#include <pango/pangocairo.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace olventra::glass {

// The faces through a private fontconfig configuration and our own Pango font map, so the
// host's fonts are untouched.
struct Fonts::Resources {
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    PangoFontDescription* regular = nullptr;
    PangoFontDescription* bold = nullptr;

    // Laying a text out (itemising and shaping) costs three times as much as drawing it, and a
    // frame draws mostly the same few dozen texts: keep their layouts.
    struct Kept {
        std::string text;
        float size = 0.0f;
        bool bold = false;
        int width = -1; // Pango units; -1 for no width limit
        PangoLayout* layout = nullptr;
        std::uint64_t lastUse = 0;
    };
    std::array<Kept, 128> kept{};
    std::uint64_t useClock = 0;
    cairo_matrix_t matrix{};
    bool matrixKnown = false;

    ~Resources();

    // The transform decides the rasterisation. Telling the context marks every layout for a new
    // layout pass, so tell it only when the transform changed.
    void follow(cairo_t* cr);

    PangoLayout* layout(cairo_t* cr, std::string_view utf8, float size, bool boldFace, int width);

    // The text, or for a width limit (Pango units, -1 for none) that it exceeds, its longest
    // beginning that fits with "…" after it. Trimmed here rather than by Pango, which widens its
    // ellipsis to the whole limit, so a trimmed line could not be centred.
    PangoLayout* makeLayout(std::string_view utf8, float size, bool boldFace, int width) const;

    PangoLayout* plainLayout(std::string_view utf8, float size, bool boldFace) const;

    static int logicalWidth(PangoLayout* layout);

    // Canvas::text and Canvas::textWidth on a Cairo context.
    void draw(cairo_t* cr, std::string_view utf8, RectF box, float size, Color colour, bool centred, bool boldFace);
    double width(cairo_t* cr, std::string_view utf8, float size, bool boldFace);
};

} // namespace olventra::glass
