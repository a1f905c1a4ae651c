#pragma once

#include <optional>

namespace olventra::vst3 {

// Window pixels of vertical pointer travel that cover a dial's whole range, at every window size.
inline constexpr double dragPixelsPerRange = 145.0;
// Dial travel per wheel notch or arrow key, and per arrow key with Shift held.
inline constexpr double dialStep = 0.022;
inline constexpr double fineDialStep = 0.002;
// Wheel delta of one notch.
inline constexpr double wheelNotchDelta = 120.0;

// Position along a dial's travel (0..1) for normalized value v, and back: what the painted dial
// shows and what drags, wheels and arrows move. Attack, Release and Ratio use logarithmic travel
// so that the short times and low ratios get room; `undial` clamps the position to 0..1 first.
double dial(int param, double value);
double undial(int param, double position);

// External Key and Style toggle on a click instead of turning.
bool isToggleDial(int param);

// The value a dial drag asks for when the pointer is at `pointerY` (window pixels); moving up
// raises the value.
double dragValue(int param, double startDial, int startY, int pointerY);

// The value one wheel event asks for. A switch follows the sign of the delta; continuous dials
// move by fractional notches, so fine-grained wheels turn them smoothly. Empty for a delta of 0.
std::optional<double> wheelValue(int param, double current, double delta);

// The value an arrow key asks for (direction -1 or +1): stepped parameters move one step,
// the others one dial step (a fine one with Shift).
double arrowValue(int param, double current, int direction, bool fine);

// The normalized default of a parameter, for a double-click or "Reset to default".
double defaultValue(int param);

} // namespace olventra::vst3
