#pragma once

#include "platform/file_chooser.h"

namespace olventra::platform {

// The common item dialog for `request`, shown without an owner on the calling thread (which has
// COM set up): the open dialog for openFile, the save dialog (no overwrite prompt: writing never
// replaces a file) for saveFile, with the request's title and filters, and the first filter's
// extension added to a name typed without one.
ChooserAnswer showItemDialog(const ChooserRequest& request);

} // namespace olventra::platform
