#include "system/standard_streams.h"

#include <cerrno>

#include <fcntl.h>

ClosedStreams prepareStandardStreams()
{
    ClosedStreams closed;
    bool* flags[] = {&closed.in, &closed.out, &closed.err};
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            *flags[fd] = true;
            // The lowest free descriptor is this one, as those below are open.
            open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        }
    }
    return closed;
}
