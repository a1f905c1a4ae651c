#include "platform/file_publish.h"

#include <windows.h>

namespace olventra::platform {

bool publishWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists; the check and the move
    // are one step.
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace olventra::platform
