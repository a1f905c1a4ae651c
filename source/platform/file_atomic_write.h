#pragma once

#include <cstddef>
#include <filesystem>
#include <span>

namespace olventra::platform {

// Writes `bytes` to a new temporary file beside `target` (created exclusively), forces it to disk,
// closes it with a check and renames it onto `target`, then syncs the folder. With `replace`
// false an existing `target` makes the call fail and is left alone. On any failure the temporary
// file is removed and `target` keeps its old content, so readers only ever see the old or the new
// complete file.
// Replacing keeps what the user set up: a symbolic link is written through (the file it leads to
// is replaced in its own folder, the link stays) and the replaced file's permission bits carry
// over. A dangling link or a target that is not a regular file is refused.
bool writeFile(const std::filesystem::path& target, std::span<const unsigned char> bytes, bool replace);

// Removes the temporary files that writes of `target` left behind when their process died before
// cleaning up: regular files owned by this user, beside `target` or beside the file a link there
// leads to, named exactly as temporaryPathFor names them for that file, whose recorded process no
// longer exists. Nothing else is touched and no link is followed when removing. Callers hold the
// lock that serialises writers of `target`.
void removeAbandonedTemporaryFiles(const std::filesystem::path& target);

// The temporary name for `target`: its file name plus ".tmp-<pid>-<tid>-<milliseconds>".
std::filesystem::path temporaryPathFor(const std::filesystem::path& target);

// Test seam: called after each step (and just before the rename); returning false makes that
// step count as failed (`renamed` cannot fail any more). Crash tests also use it to kill a forked
// writer at an exact point. The product never sets it.
enum class WriteStep { created, written, synced, closed, renaming, renamed };
using WriteStepHook = bool (*)(WriteStep);
void setWriteStepHookForTesting(WriteStepHook hook);

} // namespace olventra::platform
