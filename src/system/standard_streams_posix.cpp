#include "system/standard_streams.h"

#include <cerrno>

#include <fcntl.h>

void prepareStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free descriptor is this one, as those below are open.
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        }
    }
}
