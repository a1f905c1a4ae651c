#pragma once

#include "glass/canvas.h"
#include "glass/text.h"
#include "params/settings.h"
#include "telemetry/packet.h"

#include <memory>

namespace olventra::vst3::graph {

struct View;

// The graph's unchanging layer (background, grid, fixed lines and labels, right column) kept as a
// picture for one transform and squeeze, so that a repaint copies it instead of drawing it.
// Owned by the editor, one per back buffer.
class Backdrop
{
public:
    Backdrop() = default;
    ~Backdrop();
    Backdrop(const Backdrop&) = delete;
    Backdrop& operator=(const Backdrop&) = delete;

    // Forgets the picture (the back buffer was resized or recreated).
    void clear();

    // How often a repaint reused the picture (for tests).
    unsigned long long reuses() const { return reuses_; }

private:
    friend void plot(glass::Canvas&, const glass::Fonts&, const View&);
    // Draws the layer from the picture, making the picture first when the transform or the
    // squeeze changed. False when the transform cannot be kept (the caller draws directly).
    bool copyTo(glass::Canvas& canvas, const glass::Fonts& fonts, bool advancedOpen, glass::Color underneath);

    std::unique_ptr<glass::Picture> picture_;
    bool pictureValid_ = false;
    glass::Transform matrix_{};
    bool advancedOpen_ = false;
    int originX_ = 0; // device pixel of the picture's top-left corner
    int originY_ = 0;
    // The device pixels the layer covers wholly, relative to the picture: opaque, so copied.
    int solidLeft_ = 0;
    int solidTop_ = 0;
    int solidRight_ = 0;
    int solidBottom_ = 0;
    glass::Color underneath_ = 0;
    unsigned long long reuses_ = 0;
};

// What one paint of the graph needs; the graph never changes editor state.
struct View {
    const visual::Packet* packet = nullptr; // the newest valid packet, null when there is none
    Settings settings{};                    // the values read for this paint
    bool advancedOpen = false;              // the advanced row squeezes the graph into 60..421
    Backdrop* backdrop = nullptr;           // optional: keeps the unchanging layer between paints
    glass::Color underneath = 0xff000000;   // the opaque colour the frame holds under the graph
};

// Draws the graph area and the right column in design units (1120 × 680 frame).
void plot(glass::Canvas& canvas, const glass::Fonts& fonts, const View& view);

// The gain-reduction scale in dB: 24, 36, 48, 60, 72 or 80, from the deepest finite reduction.
int reductionScale(const visual::Packet* packet);

// The key status word of the legend.
const char* keyStatus(const Settings& settings, const visual::Packet* packet);

// Vertical squeeze of the graph: 0.76 while the advanced row is open, else 1.
inline double squeeze(bool advancedOpen)
{
    return advancedOpen ? 0.76 : 1.0;
}

// An unsqueezed graph y mapped into the (possibly squeezed) frame.
inline double mapY(double y, bool advancedOpen)
{
    return 60.0 + (y - 60.0) * squeeze(advancedOpen);
}

} // namespace olventra::vst3::graph
