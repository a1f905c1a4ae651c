#pragma once

namespace olventra::platform {

// A copy of `descriptor` of our own, closed on exec, so a run loop can watch it while its owner
// may close the original at any time; -1 when no copy can be made.
int copyDescriptor(int descriptor);

// Closes a descriptor made by copyDescriptor.
void closeDescriptor(int descriptor);

} // namespace olventra::platform
