#pragma once

#include <optional>
#include <string_view>

namespace olventra::platform {

// The writer's process id from a name temporaryPathFor gave for a file named `targetName`:
// "<targetName>.tmp-<pid>-<tid>-<milliseconds>", all three decimal, the id above 0; nullopt for
// any other name.
std::optional<unsigned long long> writerOfTemporaryName(std::string_view name, std::string_view targetName);

} // namespace olventra::platform
