/*
 * Duplicates and closes descriptors; a copy is close-on-exec from the start, leaving no
 * inheritable moment.
 */
#include "platform/descriptor_copy.h"

#include <fcntl.h>
#include <unistd.h>

namespace olventra::platform {

int copyDescriptor(int descriptor)
{
    return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

void closeDescriptor(int descriptor)
{
    ::close(descriptor);
}

} // namespace olventra::platform
