#include "system/random_bytes.h"

#include <cerrno>

#include <sys/random.h>

int randomBytes(unsigned char* buffer, std::size_t length)
{
    while (length > 0) {
        const ssize_t got = getrandom(buffer, length, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        buffer += got;
        length -= static_cast<std::size_t>(got);
    }
    return 0;
}
