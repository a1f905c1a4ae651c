#pragma once

namespace olventra::vst3 {

// The control Tab (forwards) or Shift+Tab (backwards) moves the keyboard focus to: the header
// cells, the graph, the advanced dials while their row is open, then the main dials, wrapping
// at both ends. From a control outside the cycle Tab starts at the first, Shift+Tab at the last.
int nextFocus(int focus, bool backwards, bool advancedOpen);

} // namespace olventra::vst3
