#pragma once

#include "glass/canvas.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace olventra::glass {

// The editor's text: our bundled Open Sans, kept apart from the host's fonts, so that every
// machine draws the same text. The backend that loads the faces defines load, faceName and
// Resources. Use it on the host's UI thread only, as all editor drawing is.
class Fonts
{
public:
    // Loads "OpenSans-Regular.ttf" and "OpenSans-Bold.ttf" from `folder` (the bundle's
    // Resources folder). Null when either cannot be loaded. The faces are loaded once per folder
    // and kept for the life of the process: the text renderer keeps some memory for every set of
    // faces that ever drew, so one per editor would grow with every editor opened.
    static std::unique_ptr<Fonts> load(const std::filesystem::path& folder);

    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Canvas::text with these faces.
    void text(Canvas& canvas, std::string_view utf8, RectF box, float size, Color colour, bool centred, bool bold) const
    {
        canvas.text(*this, utf8, box, size, colour, centred, bold);
    }

    // Width of the text as drawn, in world units (tests and layout checks).
    double width(Canvas& canvas, std::string_view utf8, float size, bool bold) const
    {
        return canvas.textWidth(*this, utf8, size, bold);
    }

    // The face the private configuration resolves to, as "family style" ("Open Sans Bold").
    std::string faceName(bool bold) const;

    static constexpr const char* family = "Open Sans";
    // How much narrower than its natural width a text may be drawn to fit its box.
    static constexpr double maximumSqueeze = 0.06;

    // The backend's loaded faces and kept layouts, process-wide, never released.
    struct Resources;
    Resources& resources() const { return *resources_; }

private:
    static Resources* makeResources(const std::filesystem::path& folder); // null on failure
    explicit Fonts(Resources* resources);
    Resources* resources_;
};

} // namespace olventra::glass
