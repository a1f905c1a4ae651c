#pragma once

#include "glass/geometry.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace olventra::glass {

// The editor's text: our bundled Open Sans through a private fontconfig configuration and our
// own Pango font map, so the host's fonts are untouched and every machine draws the same text.
// Use it on the host's UI thread only, as all editor drawing is.
class Fonts
{
public:
    // Loads "OpenSans-Regular.ttf" and "OpenSans-Bold.ttf" from `folder` (the bundle's
    // Resources folder). Null when either cannot be loaded. The font map is made once per
    // folder and kept for the life of the process: Cairo and Pango keep some memory for every
    // font map that ever drew, so one per editor would grow with every editor opened.
    static std::unique_ptr<Fonts> load(const std::filesystem::path& folder);

    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // One line of UTF-8 text in `box`: never wrapped, vertically centred, horizontally centred or
    // left-aligned. A text wider than the box is drawn narrower, by maximumSqueeze at most; one
    // that still does not fit is also ended with "…". `size` is the font size in world units.
    void text(cairo_t* cr, std::string_view utf8, RectF box, float size, Color colour, bool centred, bool bold) const;

    // Width of the text as drawn, in world units (tests and layout checks).
    double width(cairo_t* cr, std::string_view utf8, float size, bool bold) const;

    // The face the private configuration resolves to, as "family style" ("Open Sans Bold").
    std::string faceName(bool bold) const;

    static constexpr const char* family = "Open Sans";
    // How much narrower than its natural width a text may be drawn to fit its box.
    static constexpr double maximumSqueeze = 0.06;

private:
    struct Resources;
    static Resources* makeResources(const std::filesystem::path& folder); // null on failure
    explicit Fonts(Resources* resources);
    Resources* resources_; // process-wide, never released
};

} // namespace olventra::glass
