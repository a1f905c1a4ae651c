#include "editor/key_focus_cycle.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace olventra::vst3 {
namespace {

// Control ids: header cells 0..7 (2 is the preset name, never focused), 8 the graph, 20 + p
// the dial of parameter p.
constexpr std::array<int, 19> fullCycle{0, 1, 3, 4, 5, 6, 7, 8, 22, 27, 28, 30, 31, 20, 21, 23, 24, 25, 26};
constexpr std::array<int, 14> closedCycle{0, 1, 3, 4, 5, 6, 7, 8, 20, 21, 23, 24, 25, 26};

template <typename Cycle>
int step(const Cycle& cycle, int focus, bool backwards)
{
    const auto size = static_cast<int>(cycle.size());
    const auto found = std::find(cycle.begin(), cycle.end(), focus);
    if (found == cycle.end()) {
        return backwards ? cycle.back() : cycle.front();
    }
    const auto index = static_cast<int>(std::distance(cycle.begin(), found));
    return cycle[static_cast<std::size_t>((index + (backwards ? size - 1 : 1)) % size)];
}

} // namespace

int nextFocus(int focus, bool backwards, bool advancedOpen)
{
    return advancedOpen ? step(fullCycle, focus, backwards) : step(closedCycle, focus, backwards);
}

} // namespace olventra::vst3
