#include "editor/input/key_focus_cycle.h"

#include "editor/layout/layout.h"
#include "params/settings.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace olventra::vst3 {
namespace {

using namespace editor;

// The header's cells left to right (the name cell is never focused), the graph, then the dials:
// the advanced row's above the main row's when it is open.
constexpr std::array<int, 19> fullCycle{
    saveCell,       previousCell,       nextCell,       browseCell,      advancedCell,         helpCell,
    bypassCell,     graphControl,       dialId(kKnee),  dialId(kRange),  dialId(kExternalKey), dialId(kKeyLowCut),
    dialId(kStyle), dialId(kThreshold), dialId(kRatio), dialId(kAttack), dialId(kRelease),     dialId(kMix),
    dialId(kMakeup)};
constexpr std::array<int, 14> closedCycle{
    saveCell,     previousCell,       nextCell,       browseCell,      advancedCell,     helpCell,     bypassCell,
    graphControl, dialId(kThreshold), dialId(kRatio), dialId(kAttack), dialId(kRelease), dialId(kMix), dialId(kMakeup)};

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
