#pragma once

#include "glass/canvas.h"
#include "glass/ink.h"

namespace olventra::glass {

// Draws a dial: a dark disc in a tapered 270° track, a value arc from `origin` to `value` (both
// dial positions 0..1), and a pointer at `value`. `active` marks the dial being dragged; `phase`
// (two units per second of dragging, 0 at rest) drives the arc's colour cycle.
void rotary(Canvas& canvas, PointF centre, float radius, double value, double origin, bool active, double phase);

// The dial's geometry and colouring, exposed for tests and for callers that cache dials.
namespace dial {

// Direction of a dial position in degrees, clockwise from +x: 135° at 0, 405° at 1.
double angle(double position);

// Half-width of the track at a dial position: narrow up to 57 %, then widening smoothly.
double trackHalfWidth(double position);

// Number of value-arc segments: about one per 3 units of arc length, 4..52.
int segmentCount(float radius, double value, double origin);

// How far the value has travelled towards the end of its side, 0..1 (non-finite counts as 0).
double progress(double value, double origin);

// Colour of one arc quad: `middle` is the segment's mid fraction along the arc, `across` the
// quad's position across the arc (-0.8..0.8).
ruroz::vivored_control::Ink quadInk(double middle, double across, double progress, double phase);

} // namespace dial

} // namespace olventra::glass
